#pragma once

// The kit's filled text-field decoration, applied to a QLineEdit: the list
// item fill, thin outlined borders that turn the kit blue on focus (or the
// error colour), the hint, and optional prefix and suffix views.

#include <QColor>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <optional>

class QLineEdit;
class QWidget;

namespace frambo {

struct BorderSide {
  double width = 0;
  QColor color;
};

// 0.5 wide in the scheme's outline-variant colour.
BorderSide inputFieldBorderSide(const QWidget *context);
// 0.5 wide in the kit primary colour.
BorderSide inputFieldBorderSideFocused(const QWidget *context);

struct FormFieldDecoration {
  QMargins contentPadding;
  QString hintText;
  double borderRadius = 8;
  bool hasError = false;
  QWidget *prefixIcon = nullptr;  // the field takes it
  std::optional<QSize> prefixIconConstraints;
  QWidget *suffixIcon = nullptr;  // the field takes it
  std::optional<QSize> suffixIconConstraints;
};

// Draws the decoration under a QLineEdit and keeps it in step with focus and
// theme changes. One per field; applying a new decoration replaces it.
class FormFieldDecorator : public QObject {
  Q_OBJECT
 public:
  static FormFieldDecorator *apply(QLineEdit *field, FormFieldDecoration decoration);
  static FormFieldDecorator *of(const QLineEdit *field);

  const FormFieldDecoration &decoration() const { return decoration_; }
  // The border drawn now (focused or not, error or not).
  BorderSide currentBorder() const;
  QLineEdit *field() const;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  FormFieldDecorator(QLineEdit *field, FormFieldDecoration decoration);
  void setDecoration(FormFieldDecoration decoration);
  void restyle();
  void placeAffixes();
  void paintDecoration();

  FormFieldDecoration decoration_;
};

FormFieldDecorator *appFormFieldDecoration(QLineEdit *field, FormFieldDecoration decoration);

}  // namespace frambo
