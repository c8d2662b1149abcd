/*
 * Ready-made sheets for confirming, informing, choosing one entry and toggling several, each a
 * coroutine that suspends until its sheet is done. Each passes showAppBottomSheet() a builder that
 * makes the content, and the template type there is the type of the answer. In the confirm and
 * info sheets, buttons and keyboard shortcuts end the sheet through the same holder widget, so a
 * click and a key give the same result.
 */
#include "app/app_ui_kit/action_button_pair.h"
#include "app/app_ui_kit/auto_close.h"
#include "app/app_ui_kit/buttons.h"
#include "app/app_ui_kit/multi_toggle_sheet.h"
#include "app/app_ui_kit/primary_action_shortcuts.h"
#include "app/app_ui_kit/sheet_blocks.h"
#include "app/app_ui_kit/sheets.h"
#include "app/app_ui_kit/single_choice_sheet.h"
#include "app/app_ui_kit/theme.h"
#include "app/app_ui_kit/tokens.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace frambo {

namespace {

// These take a widget so that the theme is looked up for it; the sheets pass them to sheetText()
// as functions, not as finished fonts or colours.
QFont titleFont(const QWidget *w) { return themeOf(w).textTheme.titleLarge.font(); }
QFont messageFont(const QWidget *w) { return themeOf(w).textTheme.bodyLarge.withSize(16).withWeight(400).font(); }
QColor onSurface(const QWidget *w) { return QColor::fromRgba(themeOf(w).colorScheme.roles.onSurface); }

}  // namespace

QCoro::Task<std::optional<bool>> showAppConfirmBottomSheet(QWidget *context, QString secondaryLabel,
                                                           QString primaryLabel, ConfirmSheetOptions options) {
  // Captures by value, so the builder carries its own copies of the labels and options.
  auto builder = [=](QWidget *) -> QWidget * {
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("confirmBody"));
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const bool hasIcon = !options.icon.isEmpty();
    if (hasIcon) {
      col->addWidget(new AppBottomSheetInfoIcon(options.icon));
      col->addWidget(sheetGap(16));
    }
    if (!options.title.isEmpty()) {
      // An icon centres the title below it; without one the title is left-aligned.
      QLabel *title = sheetText(options.title, titleFont, onSurface, hasIcon ? Qt::AlignHCenter : Qt::AlignLeft);
      title->setObjectName(QStringLiteral("sheetTitle"));
      col->addWidget(title);
    }
    if (!options.message.isEmpty()) {
      if (!options.title.isEmpty()) col->addWidget(sheetGap(12));
      // The message is centred only when it stands directly under the icon. With icon, title and
      // message, the title is centred and the message stays left-aligned.
      const bool centred = hasIcon && options.title.isEmpty();
      QLabel *message = sheetText(options.message, messageFont, onSurface, centred ? Qt::AlignHCenter : Qt::AlignLeft);
      message->setObjectName(QStringLiteral("sheetMessage"));
      col->addWidget(message);
    }
    if (options.content) {
      col->addWidget(sheetGap(12));
      col->addWidget(options.content);
    }
    // Created before the buttons because their callbacks capture it. It is also the widget the
    // builder returns, so closeSheet() is always called with the root of this sheet's content.
    auto *holder = new QWidget;
    auto *primary = new PrimaryButton(primaryLabel, [holder] { closeSheet(holder, true); });
    auto *secondary = new SecondaryButton(secondaryLabel, [holder] { closeSheet(holder, false); });
    primary->setObjectName(QStringLiteral("sheetPrimary"));
    secondary->setObjectName(QStringLiteral("sheetSecondary"));
    auto *scroll = new AppBottomSheetScrollBody({}, body, {sheetGap(16), new ActionButtonPair(primary, secondary), sheetGap(8)});
    auto *hl = new QVBoxLayout(holder);
    hl->setContentsMargins(0, 0, 0, 0);
    // Enter answers true like the primary button, and Escape answers false like the secondary one.
    // The shortcuts wrap the whole scroll body, so they live exactly as long as the sheet's
    // content.
    hl->addWidget(new PrimaryActionShortcuts([holder] { closeSheet(holder, true); },
                                             [holder] { closeSheet(holder, false); }, scroll));
    return holder;
  };
  co_return co_await showAppBottomSheet<bool>(context, builder, options.anchor);
}

// The sheet has no answer to give: button, Enter, Escape and the timeout all dismiss it. The bool
// in the template call only fills in a type, and its result is dropped.
QCoro::Task<void> showInfoBottomSheet(QWidget *context, QString buttonLabel, QString message,
                                      InfoSheetOptions options) {
  auto builder = [=](QWidget *) -> QWidget * {
    // Icon, title and message all go in as header widgets, and the body is null. The gap of 12 is
    // added with the title, so a message without one follows the icon's gap of 16 directly.
    std::vector<QWidget *> header;
    header.push_back(new AppBottomSheetInfoIcon(options.icon, QColor::fromRgba(0xFF6E8398)));
    header.push_back(sheetGap(16));
    if (!options.title.isEmpty()) {
      QLabel *title = sheetText(options.title, titleFont, onSurface, Qt::AlignHCenter);
      title->setObjectName(QStringLiteral("sheetTitle"));
      header.push_back(title);
      header.push_back(sheetGap(12));
    }
    QLabel *text = sheetText(message, messageFont, onSurface, Qt::AlignHCenter);
    text->setObjectName(QStringLiteral("sheetMessage"));
    header.push_back(text);
    auto *holder = new QWidget;
    auto *button = new SecondaryButton(buttonLabel, [holder] { dismissSheet(holder); });
    button->setObjectName(QStringLiteral("sheetSecondary"));
    auto *scroll = new AppBottomSheetScrollBody(header, nullptr, {sheetGap(24), button, sheetGap(8)});
    // Without an autoClose value the duration is a mere placeholder of 0, and has_value() is
    // passed along to tell that case from a real duration.
    auto *scope = new AutoCloseScope(options.autoClose.value_or(std::chrono::milliseconds(0)),
                                     [holder] { dismissSheet(holder); }, true, options.autoClose.has_value(), scroll);
    // The button draws the countdown while the scope publishes it.
    QPointer<SecondaryButton> weak(button);
    AutoCloseScope::onPublished(button, button, [weak] {
      if (weak) weak->setProgress(AutoCloseScope::progressOf(weak));
    });
    auto *hl = new QVBoxLayout(holder);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->addWidget(new PrimaryActionShortcuts([holder] { dismissSheet(holder); }, [holder] { dismissSheet(holder); },
                                             scope));
    return holder;
  };
  co_await showAppBottomSheet<bool>(context, builder);
}

// The answer is an int, and an empty result is handed on as it is, so the caller can tell no
// choice from index 0.
QCoro::Task<std::optional<int>> showSingleChoiceSheetAt(QWidget *context, QStringList titles,
                                                        std::optional<int> selected, QString title) {
  co_return co_await showAppBottomSheet<int>(
      context, [=](QWidget *) { return new _SingleChoiceSheet(titles, selected, title); });
}

}  // namespace frambo

namespace frambo {

QCoro::Task<bool> showMultiToggleSheetOver(QWidget *context, QString allLabel, QStringList titles,
                                           std::shared_ptr<MultiToggleModel> model, QString title) {
  // The lambda holds its own shared reference to the model, which keeps it alive for the builder
  // even if the caller lets go of its own.
  const std::optional<bool> confirmed = co_await showAppBottomSheet<bool>(
      context, [=](QWidget *) { return new _MultiToggleSheet(allLabel, titles, model, title); });
  // A sheet that ends without an answer counts as not confirmed, so callers can't tell that from
  // an explicit false.
  co_return confirmed.value_or(false);
}

}  // namespace frambo
