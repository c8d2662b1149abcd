// The test programs' precompiled headers: the tree's own and the test
// frameworks'.
#pragma once

#include "precompiled.h"

#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
