/*
 * Checks how raw error text is shortened for display and how the title is taken out of an HTML
 * page. A parameterised test runs a table of inputs through sanitizeErrorDetail and compares each
 * result with an exact string, so a rule that changes shows up as one named row. htmlTitle is also
 * called directly, because its empty result can't be seen in the shortened text.
 */
#include "app/app_ui_kit/error_description.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace frambo {
namespace {

const QString ellipsis = QString(QChar(0x2026));

// The name ends up in the test's own name through the lambda that closes the table, so it must be
// unique there and made of letters and digits.
struct Case {
  const char *name;
  QString input;
  QString expected;
};

class SanitizeErrorDetail : public ::testing::TestWithParam<Case> {};

TEST_P(SanitizeErrorDetail, Shortens) { EXPECT_EQ(sanitizeErrorDetail(GetParam().input), GetParam().expected); }

// Numbers from 1 and adds no break after the last line: lines(12) has 12 lines and 11 breaks, so
// it sits exactly on the limit and lines(13) one past it.
QString lines(int count) {
  QStringList out;
  for (int i = 1; i <= count; ++i) out << QStringLiteral("line %1").arg(i);
  return out.join(QLatin1Char('\n'));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SanitizeErrorDetail,
    ::testing::Values(
        Case{"WordsThenPage",
             QStringLiteral("Request failed:  \n<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head>"
                            "<body>nginx</body></html>"),
             QStringLiteral("Request failed:\n502 Bad Gateway")},
        Case{"PageWithoutTitle", QStringLiteral("<html><body>oops</body></html>"), QStringLiteral("HTML page")},
        Case{"TitleEntitiesAndBreaks", QStringLiteral("<title>Tom &amp; Jerry\n  &lt;b&gt; &amp;lt;</title>"),
             QStringLiteral("Tom & Jerry <b> &lt;")},
        Case{"StackTrace",
             QStringLiteral("Bad state: no screen\n#0      CaptureSession.render (file.dart:10)\n#1      main"),
             QStringLiteral("Bad state: no screen")},
        Case{"HashWithoutDigitsIsKept", QStringLiteral("a\n#tag here"), QStringLiteral("a\n#tag here")},
        Case{"HomePathSingleQuotes", QStringLiteral("Cannot open '/home/ann/Pictures/shot 1.png' now"),
             QStringLiteral("Cannot open '…/shot 1.png' now")},
        Case{"WindowsPathDoubleQuotes", QStringLiteral("Cannot open \"C:\\Users\\ann\\a.txt\""),
             QStringLiteral("Cannot open \"…/a.txt\"")},
        Case{"UnquotedPathLeftAlone", QStringLiteral("Cannot open /home/ann/a.txt"),
             QStringLiteral("Cannot open /home/ann/a.txt")},
        Case{"ThirteenLines", lines(13), lines(12) + ellipsis},
        Case{"TwelveLinesNotCut", lines(12), lines(12)},
        Case{"BlankLinesDropped", QStringLiteral("one  \n\n   \ntwo\n\n"), QStringLiteral("one\ntwo")},
        Case{"BlankLinesDoNotCount", lines(12).replace(QStringLiteral("\n"), QStringLiteral("\n\n")), lines(12)},
        Case{"LongLine", QString(1195, QLatin1Char('x')) + QStringLiteral("     ") + QString(300, QLatin1Char('y')),
             QString(1195, QLatin1Char('x')) + ellipsis}),
    [](const auto &info) { return std::string(info.param.name); });

// A missing title and one of nothing but white space give the same empty optional, so a caller
// needs a single check. The tag is matched in any case and with attributes.
TEST(HtmlTitle, NoneWithoutTitleOrWhenBlank) {
  EXPECT_FALSE(htmlTitle(QStringLiteral("<html></html>")).has_value());
  EXPECT_FALSE(htmlTitle(QStringLiteral("<title>  \n </title>")).has_value());
  EXPECT_EQ(htmlTitle(QStringLiteral("<TITLE lang=\"en\">Hi</TITLE>")), QStringLiteral("Hi"));
}

}  // namespace
}  // namespace frambo
