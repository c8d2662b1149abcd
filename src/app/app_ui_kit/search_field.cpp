#include "app/app_ui_kit/search_field.h"

#include "app/app_ui_kit/card_header_bar.h"
#include "app/app_ui_kit/tokens.h"
#include "toolkit/icons/stock_icons.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>

namespace frambo {

namespace {

// The magnifier: a plain icon in the secondary colour.
class SearchGlyph : public QWidget {
 public:
  SearchGlyph() { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF(width() / 2.0 - 10, height() / 2.0 - 10), QSizeF(20, 20));
    StockIcons::paint(p, box, QStringLiteral("search"), ListColors::secondary(this));
  }
};

}  // namespace

FormFieldDecoration appSearchFieldDecoration(QLineEdit *field, const QString &hintText,
                                             std::function<void()> onCleared) {
  FormFieldDecoration d;
  d.contentPadding = QMargins(12, 8, 12, 8);
  d.hintText = hintText;
  d.borderRadius = 24;
  d.prefixIcon = new SearchGlyph;
  d.prefixIconConstraints = QSize(40, 40);
  if (!field->text().isEmpty()) {
    QPointer<QLineEdit> target(field);
    auto *clear = new KitIconButton(QStringLiteral("clear"), [target, onCleared] {
      if (target) target->clear();
      if (onCleared) onCleared();
    });
    clear->setObjectName(QStringLiteral("clear"));
    clear->setIconSize(20);
    clear->setIconColor(ListColors::secondary(field));
    d.suffixIcon = clear;
    d.suffixIconConstraints = QSize(40, 40);
  }
  return d;
}

AppBarSearchField::AppBarSearchField(QLineEdit *field, const QString &hintText, QWidget *parent)
    : QWidget(parent), field_(field), hint_(hintText) {
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 8, 12, 8);
  layout->addWidget(field_);
  // The owner may keep the field hidden while no search is open; laid out
  // here, it shows (a hidden one would measure, and stay, zero wide).
  field_->show();
  decorate();
  // The owner's list follows every keystroke, so the clear button does too.
  connect(field_, &QLineEdit::textChanged, this, [this](const QString &text) {
    if (text.isEmpty() == (clearButton() == nullptr)) return;
    decorate();
  });
  onThemeChange(this, [this] {
    if (auto *clear = qobject_cast<KitIconButton *>(clearButton())) clear->setIconColor(ListColors::secondary(this));
  });
}

void AppBarSearchField::decorate() {
  // The clear action needs nothing more than emptying the field.
  appFormFieldDecoration(field_, appSearchFieldDecoration(field_, hint_, nullptr));
}

QWidget *AppBarSearchField::clearButton() const {
  if (FormFieldDecorator *d = FormFieldDecorator::of(field_)) return d->decoration().suffixIcon;
  return nullptr;
}

QSize AppBarSearchField::sizeHint() const { return {QWIDGETSIZE_MAX, QWidget::sizeHint().height()}; }

void AppBarSearchField::showEvent(QShowEvent *) {
  if (focused_) return;
  focused_ = true;
  field_->setFocus(Qt::OtherFocusReason);
}

}  // namespace frambo
