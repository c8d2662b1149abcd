/*
 * Checks how the label of a log line is read from the bracketed tag at its start, and in which
 * order the labels are listed. Both tests compare against fixed tables, so a new or moved label
 * means changing them too.
 */
#include "app/app_log_kit/core/log_label.h"

#include <gtest/gtest.h>

namespace frambo {
namespace {

// Case does not matter, and some tags share a label: "[UpdateCheck]" gives update and
// "[mainWINDOW]" gives window. Containing a known word is not enough, as "[StoreUpdate]" falls
// back to app. The same fallback covers unknown tags, a blank before or inside the brackets, and
// lines without a tag.
TEST(LogLabelTest, FindsTheLabelOfTheApplicationsLines) {
  struct Case {
    const char *line;
    LogLabel label;
  } cases[] = {
      {"[app] log started", LogLabel::app},
      {"[capture] failed: x", LogLabel::capture},
      {"[overlay] frozen", LogLabel::overlay},
      {"[share] done", LogLabel::share},
      {"[hotkey] registered", LogLabel::hotkey},
      {"[HOTKEY] registered", LogLabel::hotkey},
      {"[permission] granted=true", LogLabel::permission},
      {"[autostart] on", LogLabel::autostart},
      {"[settings] bad hotkey json (", LogLabel::settings},
      {"[toolkit] error", LogLabel::toolkit},
      {"[Update] x", LogLabel::update},
      {"[UpdateCheck] offered", LogLabel::update},
      {"[StoreUpdate] lookup", LogLabel::app},
      {"[WindowHeight] fit", LogLabel::window},
      {"[mainWINDOW] shown", LogLabel::window},
      {"[shelf] skip", LogLabel::app},
      {"[save] written", LogLabel::app},
      {"[reveal] x", LogLabel::app},
      {"[Notifications] show failed", LogLabel::app},
      {"[Installer] started", LogLabel::app},
      {"no tag", LogLabel::app},
      {" [capture] leading blank", LogLabel::app},
      {"[] empty", LogLabel::app},
      {"[cap ture] blank inside", LogLabel::app},
      {"", LogLabel::app},
  };
  for (const Case &c : cases) EXPECT_EQ(LogLabel::fromMessage(QString::fromLatin1(c.line)), c.label) << c.line;
}

// Compares the list as a whole, so a label that is added, removed or moved is noticed.
TEST(LogLabelTest, TagsInDeclarationOrder) {
  QStringList tags;
  for (const LogLabel label : LogLabel::values()) tags.append(label.tag());
  EXPECT_EQ(tags, QStringList({"app", "capture", "overlay", "share", "hotkey", "permission", "autostart", "settings",
                               "update", "window", "toolkit"}));
}

}  // namespace
}  // namespace frambo
