#pragma once

#include <QString>

#include "ui/kit/app_toast.h"

namespace qv::ui {

// Where a page's short notices go.
class Toasts {
public:
    virtual ~Toasts() = default;
    virtual void show(QString text) = 0;
};

// The application's one toast, as an information.
class AppToasts final : public Toasts {
public:
    void show(QString text) override { AppToast::instance().show(text, AppToast::Info); }
};

}  // namespace qv::ui
