#pragma once

#include <QString>

namespace frambo::testing {

// The folder that holds this test's HOME, XDG folders and TMPDIR.
extern QString currentTestRoot;

}  // namespace frambo::testing
