#pragma once

#include <memory>

namespace qv {

// Tells a coroutine of an object that can die whether its object is still
// alive after a co_await. The owner keeps a LifeGuard as a member; the
// coroutine takes a token before its first co_await and checks it after each.
//
//   auto alive = guard_.token();
//   auto rows = co_await db.load();
//   if (!alive) co_return;
class LifeGuard {
public:
    class Token {
    public:
        explicit operator bool() const { return !flag_.expired(); }

    private:
        friend class LifeGuard;
        explicit Token(std::weak_ptr<int> flag) : flag_(std::move(flag)) {}
        std::weak_ptr<int> flag_;
    };

    LifeGuard() : flag_(std::make_shared<int>(0)) {}
    LifeGuard(const LifeGuard&) = delete;
    LifeGuard& operator=(const LifeGuard&) = delete;

    Token token() const { return Token(flag_); }
    // Invalidates every token handed out so far (the owner is being torn down
    // or reset, and work started before must not touch it).
    void reset() { flag_ = std::make_shared<int>(0); }

private:
    std::shared_ptr<int> flag_;
};

}  // namespace qv
