// One QApplication for every test of this program (widgets, image plugins), made before the tests run.
#include "tests/editor/support/QtTestApp.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

const auto* environment = qttest::installApp<QApplication>("test_editor_generation");

} // namespace
