// Matrix comparison of the core's math tests.
#pragma once

#include "engine/core/QxTypes.h"

#include <gtest/gtest.h>

namespace qxtest {

inline void expectMatrixNear(const qx::QX_MATRIX& a, const qx::QX_MATRIX& b, float tolerance = 1e-5f)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << i << "," << j;
}

} // namespace qxtest
