// The test programs' share of precompiled headers: the program's, the test
// framework and Qt's test helpers.
#include "program.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
