#pragma once

// The clipboard for tests: it holds what the test puts in it (files, a
// picture, a text) and what was copied or written; a file read the test
// makes fail throws as a denied access would.

#include <QByteArray>
#include <QStringList>
#include <optional>
#include <stdexcept>

#include "ui/kit/desktop_platform.h"
#include "support/copied.h"

namespace qv::test {

struct FakeClipboard : ui::Clipboard {
    QStringList files;
    bool filesFail = false;
    std::optional<QByteArray> image;
    std::optional<QString> text;
    QStringList copied;

    QCoro::Task<void> copyText(QString copiedText) override {
        copied.append(copiedText);
        text = copiedText;
        co_return;
    }
    QCoro::Task<std::optional<QString>> readText() override { co_return test::copied(text); }
    QCoro::Task<QStringList> readFiles() override {
        if (filesFail) throw std::runtime_error("no access");
        co_return test::copied(files);
    }
    QCoro::Task<std::optional<QByteArray>> readImage() override { co_return test::copied(image); }
    QCoro::Task<void> writeImage(std::optional<QByteArray> bytes) override {
        if (bytes) image = bytes;
        co_return;
    }
};

}  // namespace qv::test
