/*
 * Implements TrayIcon in memory: each coroutine updates public fields and finishes without
 * suspending, so a test can read the result straight after the call.
 */
#pragma once

#include "plugins/tray/tray_icon.h"

#include <QStringList>

namespace frambo::testing {

// Records what the tray shows; clicks are delivered through `listener`.
class FakeTrayIcon : public TrayIcon {
 public:
  Listener listener;
  QString icon;
  bool isTemplate = false;
  QString toolTip;
  QList<TrayMenuItem> menu;
  int menuSets = 0;
  int popUps = 0;
  bool menusPopUp = true;
  bool destroyed = false;
  // Holds the order of icon, menu and destroy calls; tooltip changes and pop-ups are not logged
  // here.
  QStringList calls;

  void setListener(Listener l) override { listener = std::move(l); }
  QCoro::Task<> setIcon(QString asset, bool t) override {
    calls << QStringLiteral("icon");
    icon = asset;
    isTemplate = t;
    co_return;
  }
  QCoro::Task<> setToolTip(QString text) override {
    toolTip = text;
    co_return;
  }
  QCoro::Task<> setContextMenu(QList<TrayMenuItem> items) override {
    calls << QStringLiteral("menu");
    menu = items;
    ++menuSets;
    co_return;
  }
  QCoro::Task<> popUpContextMenu() override {
    ++popUps;
    co_return;
  }
  bool popsUpMenus() const override { return menusPopUp; }
  bool menusOnRequest = true;
  // With `menusPopUp` set this is true whatever `menusOnRequest` holds; clear both to get false.
  bool popsUpMenuOnRequest() const override { return menusPopUp || menusOnRequest; }
  QCoro::Task<> destroy() override {
    calls << QStringLiteral("destroy");
    destroyed = true;
    co_return;
  }
};

}  // namespace frambo::testing
