#pragma once

// The search field of an app bar: a rounded filled field with a magnifier
// and, while it holds text, a clear button.

#include "app/app_ui_kit/form_fields.h"

#include <QWidget>
#include <functional>

class QLineEdit;

namespace frambo {

// The decoration: appFormFieldDecoration with a magnifier prefix, the clear
// button as suffix when field holds text, radius 24 and 40 x 40 affixes.
FormFieldDecoration appSearchFieldDecoration(QLineEdit *field, const QString &hintText,
                                             std::function<void()> onCleared);

class AppBarSearchField : public QWidget {
  Q_OBJECT
 public:
  // field is the caller's (its text and focus); the view lays it out.
  AppBarSearchField(QLineEdit *field, const QString &hintText, QWidget *parent = nullptr);

  QLineEdit *field() const { return field_; }
  // The clear button while the field holds text, else null.
  QWidget *clearButton() const;
  // As wide as the bar lets it be: a bar's title slot takes at most a
  // widget's hint.
  QSize sizeHint() const override;

 protected:
  void showEvent(QShowEvent *) override;

 private:
  void decorate();

  QLineEdit *field_;
  QString hint_;
  bool focused_ = false;
};

}  // namespace frambo
