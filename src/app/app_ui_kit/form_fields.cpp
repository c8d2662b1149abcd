/*
 * Dresses a QLineEdit in a painted fill and border, themed colours, and optional widgets at its
 * two ends. The decorator is the field's child and its event filter, and a property on the field
 * points back to it, so apply updates an existing decorator instead of adding a second. Each new
 * decoration restyles the field and places the affixes; later events repaint, restyle or place
 * them again as needed. The decoration is painted from the filter, before the field handles the
 * same paint event.
 */
#include "app/app_ui_kit/form_fields.h"

#include "app/app_ui_kit/theme.h"
#include "app/app_ui_kit/tokens.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <cmath>

namespace frambo {

namespace {
constexpr char kDecoratorProperty[] = "_frambo_form_field";
}

BorderSide inputFieldBorderSide(const QWidget *context) {
  return BorderSide{0.5, QColor::fromRgba(themeOf(context).colorScheme.roles.outlineVariant)};
}

BorderSide inputFieldBorderSideFocused(const QWidget *context) {
  return BorderSide{0.5, AppColors::primaryOf(context)};
}

FormFieldDecorator::FormFieldDecorator(QLineEdit *field, FormFieldDecoration decoration) : QObject(field) {
  // Stored as a plain QObject pointer, the type of() asks for; on a field without the property
  // of() gets null, which makes apply create a decorator.
  field->setProperty(kDecoratorProperty, QVariant::fromValue(static_cast<QObject *>(this)));
  // The style's own frame would be drawn as well as the painted border.
  field->setFrame(false);
  field->setAttribute(Qt::WA_Hover);
  field->installEventFilter(this);
  setDecoration(std::move(decoration));
}

FormFieldDecorator *FormFieldDecorator::of(const QLineEdit *field) {
  return qobject_cast<FormFieldDecorator *>(field->property(kDecoratorProperty).value<QObject *>());
}

FormFieldDecorator *FormFieldDecorator::apply(QLineEdit *field, FormFieldDecoration decoration) {
  if (FormFieldDecorator *existing = of(field)) {
    existing->setDecoration(std::move(decoration));
    return existing;
  }
  return new FormFieldDecorator(field, std::move(decoration));
}

// Null while the field is being destroyed (its QLineEdit part is gone when
// its children and filters are torn down).
QLineEdit *FormFieldDecorator::field() const { return qobject_cast<QLineEdit *>(parent()); }

void FormFieldDecorator::setDecoration(FormFieldDecoration decoration) {
  QLineEdit *f = field();
  // A replaced affix goes out of sight at once; it is deleted later because
  // it may be the clear button whose click is running now.
  for (QWidget *old : {decoration_.prefixIcon, decoration_.suffixIcon}) {
    // An affix that the new decoration still uses is spared, even when it changes sides.
    if (!old || old == decoration.prefixIcon || old == decoration.suffixIcon) continue;
    old->hide();
    old->deleteLater();
  }
  decoration_ = std::move(decoration);
  for (QWidget *affix : {decoration_.prefixIcon, decoration_.suffixIcon}) {
    if (!affix) continue;
    affix->setParent(f);
    // Moving a widget to a new parent hides it, so it has to be shown again.
    affix->show();
  }
  f->setPlaceholderText(decoration_.hintText);
  // Goes before placeAffixes, which measures the line height with the font set here.
  restyle();
  placeAffixes();
  f->update();
}

BorderSide FormFieldDecorator::currentBorder() const {
  const QLineEdit *f = field();
  // An error outranks focus, and its border is twice as wide, 1 against 0.5.
  if (decoration_.hasError) return BorderSide{1, QColor::fromRgba(themeOf(f).colorScheme.roles.error)};
  return f->hasFocus() ? inputFieldBorderSideFocused(f) : inputFieldBorderSide(f);
}

void FormFieldDecorator::restyle() {
  QLineEdit *f = field();
  const ThemeData &theme = themeOf(f);
  QPalette pal = f->palette();
  // An opaque base would cover the decoration, which is painted before the field draws itself.
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::Window, Qt::transparent);
  pal.setColor(QPalette::Text, QColor::fromRgba(theme.colorScheme.roles.onSurface));
  pal.setColor(QPalette::PlaceholderText, QColor::fromRgba(theme.inputDecoration.hintColor));
  if (theme.textSelection) {
    pal.setColor(QPalette::Highlight, QColor::fromRgba(theme.textSelection->selection));
    pal.setColor(QPalette::HighlightedText, QColor::fromRgba(theme.colorScheme.roles.onSurface));
  }
  f->setPalette(pal);
  f->setFont(theme.textTheme.bodyLarge.font());
}

// Works in reading order (start, end) and turns to left and right only where Qt needs it. It sets
// the affixes' geometry, the text margins and the minimum height, and has to run again when the
// size or the reading direction changes.
void FormFieldDecorator::placeAffixes() {
  QLineEdit *f = field();
  QMargins text = decoration_.contentPadding;
  const bool rtl = f->layoutDirection() == Qt::RightToLeft;
  const auto place = [&](QWidget *affix, const std::optional<QSize> &box, bool start) {
    if (!affix) return 0;
    const QSize size = box.value_or(preferredSize(affix));
    // In a field 300 wide, a 40-pixel prefix sits at x = 0 when reading left to right and at x =
    // 260 when reading right to left; a suffix does the opposite.
    const int x = (start != rtl) ? 0 : f->width() - size.width();
    affix->setGeometry(x, (f->height() - size.height()) / 2, size.width(), size.height());
    return size.width();
  };
  const int prefix = place(decoration_.prefixIcon, decoration_.prefixIconConstraints, true);
  const int suffix = place(decoration_.suffixIcon, decoration_.suffixIconConstraints, false);
  // QLineEdit's margins are visual (left, right). An affix's box replaces
  // the content padding on its side: the icon is centred in it already.
  const int startSide = prefix > 0 ? prefix : (rtl ? text.right() : text.left());
  // With padding of 12 on both sides and a prefix 40 wide, the margins are left 40 and right 12,
  // or left 12 and right 40 in a right-to-left layout.
  const int endSide = suffix > 0 ? suffix : (rtl ? text.left() : text.right());
  const int left = rtl ? endSide : startSide;
  const int right = rtl ? startSide : endSide;
  f->setTextMargins(left, text.top(), right, text.bottom());
  const int lineHeight = f->fontMetrics().height();
  // The tallest part decides: a 20-pixel line with 10 above and below needs 40, but a 48-pixel
  // affix raises that to 48.
  int minHeight = lineHeight + text.top() + text.bottom();
  for (const auto &[affix, box] : {std::pair{decoration_.prefixIcon, decoration_.prefixIconConstraints},
                                   std::pair{decoration_.suffixIcon, decoration_.suffixIconConstraints}})
    if (affix) minHeight = std::max(minHeight, box.value_or(preferredSize(affix)).height());
  f->setMinimumHeight(minHeight);
}

void FormFieldDecorator::paintDecoration() {
  QLineEdit *f = field();
  QPainter p(f);
  p.setRenderHint(QPainter::Antialiasing);
  const BorderSide border = currentBorder();
  const double inset = border.width / 2;
  // A stroke is centred on its path, so the box shrinks by half the border to keep the line inside
  // the widget. The radius shrinks equally to keep the outer curve: 8 becomes 7.75 for a 0.5
  // border.
  const QRectF box = QRectF(f->rect()).adjusted(inset, inset, -inset, -inset);
  const double r = std::max(0.0, decoration_.borderRadius - inset);
  p.setBrush(ListColors::item(f));
  p.setPen(QPen(border.color, border.width));
  p.drawRoundedRect(box, r, r);
}

bool FormFieldDecorator::eventFilter(QObject *watched, QEvent *event) {
  if (watched != parent() || !field()) return false;
  switch (event->type()) {
    case QEvent::Paint:
      paintDecoration();  // under the field's own text and cursor
      break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      field()->update();
      break;
    case QEvent::Resize:
    case QEvent::LayoutDirectionChange:
      placeAffixes();
      break;
    case QEvent::ParentChange:
    // The theme is looked up from the field's place among the widgets, so a new parent may bring
    // another one.
    case QEvent::Show:
      restyle();
      break;
    default:
      if (event->type() == ThemeScope::changeEventType()) restyle();
      break;
  }
  // False lets the field handle the event too; for a paint, that puts its text over the
  // decoration.
  return false;
}

FormFieldDecorator *appFormFieldDecoration(QLineEdit *field, FormFieldDecoration decoration) {
  return FormFieldDecorator::apply(field, std::move(decoration));
}

}  // namespace frambo
