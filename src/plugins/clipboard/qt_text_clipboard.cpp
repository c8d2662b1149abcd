/*
 * Puts the text on Qt's regular clipboard, not the mouse selection, without awaiting anything.
 */
#include "plugins/clipboard/qt_text_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace frambo {

QCoro::Task<> QtTextClipboard::setText(QString text) {
  QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
  co_return;
}

}  // namespace frambo
