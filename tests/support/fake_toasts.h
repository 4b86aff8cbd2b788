#pragma once

// The toasts a page showed, in order.

#include <QStringList>

#include "ui/kit/toasts.h"

namespace qv::test {

class FakeToasts : public ui::Toasts {
public:
    QStringList shown;
    void show(QString text) override { shown << text; }
};

}  // namespace qv::test
