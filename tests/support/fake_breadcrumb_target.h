#pragma once

// A breadcrumb target that keeps every breadcrumb it is given, in order.

#include <QList>

#include "core/logging/breadcrumb.h"

namespace qv::test {

struct FakeBreadcrumbTarget : BreadcrumbTarget {
    QList<Breadcrumb> crumbs;

    void add(const Breadcrumb& breadcrumb) override { crumbs.append(breadcrumb); }
};

}  // namespace qv::test
