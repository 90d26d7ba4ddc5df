/*
 * Puts two menu buttons on one session model: one picks whose data is displayed, the other sets
 * the presence for one account or for the whole scope. Model signals run refresh(), which updates
 * the button and rebuilds its menu if that is open; a closed menu is built when it is about to
 * show. Choosing an item writes to the model and then rebuilds, so the check marks are read back
 * from the model and not kept by the menu. Both menus share TintedMenu, which handles the item
 * colours, section headers and exclusive groups.
 */
#include "views/sessions/scope_picker.h"

#include <QActionGroup>
#include <QStyleOptionMenuItem>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include "model/session_model.h"
#include "views/common/colors.h"
#include "views/common/mnemonic.h"
#include "views/common/section_action.h"
#include "views/common/symbols.h"
#include "views/common/text_rules.h"

namespace varnel::app::views {

namespace {

// Name of the dynamic property that ties ScopePicker::rebuild(), which sets it on account items,
// to TintedMenu::initStyleOption(), which reads it.
const char* const kSecondary = "secondary";

struct Presence {
  QString code;
  QString title;
  QString symbol;
};

// The codes are compared with the model's status and handed back to it by setStatus(), so they
// must match the model's spelling. The table order is the order of the menu items.
const QList<Presence>& presences() {
  static const QList<Presence> table{{QStringLiteral("online"), QStringLiteral("Online"),
                                      QStringLiteral("person.crop.circle.badge.checkmark")},
                                     {QStringLiteral("away"), QStringLiteral("Abwesend"),
                                      QStringLiteral("person.crop.circle.badge.clock")},
                                     {QStringLiteral("offline"), QStringLiteral("Offline"),
                                      QStringLiteral("person.crop.circle.badge.xmark")}};
  return table;
}

// Any code other than "online" and "away" takes the secondary colour, so an unknown status looks
// like offline.
QColor presenceColor(const QString& code, const QPalette& palette) {
  if (code == QLatin1String("online")) return colors::green();
  if (code == QLatin1String("away")) return colors::orange();
  return colors::secondary(palette);
}

// The width at which `menu` shows each of `headers` whole as a section header.
int sectionMenuWidth(const QMenu& menu, const QStringList& headers) {
  // Measures the widest header in bold and adds the menu's frame and text inset on both sides.
  // With a widest header of 200, a frame of 2 and an average character of 7, the inset is 14 and
  // the result 200 + 2 * (2 + 14) = 232.
  QFont font = menu.font();
  font.setBold(true);  // some styles draw headers bold; measure for the wider
  const QFontMetrics metrics(font);
  int widest = 0;
  for (const QString& header : headers)
    widest = std::max(widest, metrics.horizontalAdvance(header));
  // No headers means no minimum; the caller passes the 0 on, which lifts a minimum width left by
  // an earlier build.
  if (widest == 0) return 0;
  const QStyle* style = menu.style();
  const int frame = style->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, &menu) +
                    style->pixelMetric(QStyle::PM_MenuHMargin, nullptr, &menu);
  // The style's inset of a header's text, on both sides, with room to spare.
  const int inset = 2 * metrics.averageCharWidth();
  return widest + 2 * (frame + inset);
}

// Keeps a menu in step with the model while it is open.
void rebuildWhileOpen(QMenu* menu, const std::function<void()>& rebuild) {
  // A hidden menu is skipped because aboutToShow rebuilds it anyway before it is seen.
  if (menu->isVisible()) rebuild();
}

}  // namespace

void TintedMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
  QMenu::initStyleOption(option, action);
  // Styles draw a section header's text as it stands, item texts with their mnemonics.
  if (action != nullptr && action->isSeparator()) option->text = withoutMnemonics(action->text());
  // The property has three states: missing leaves the palette alone, true gives the secondary
  // colour, false gives the normal text colour.
  if (action == nullptr || !action->property(kSecondary).isValid()) return;
  const QColor color = action->property(kSecondary).toBool()
                           ? colors::secondary(option->palette)
                           : option->palette.color(QPalette::WindowText);
  // Styles differ in which role they use for item text, so all three get the colour. The Disabled
  // group keeps its own colours.
  for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
    option->palette.setColor(QPalette::Active, role, color);
    option->palette.setColor(QPalette::Inactive, role, color);
  }
}

QActionGroup* TintedMenu::choiceGroup() {
  // The menu owns the group, and the list remembers it so that clearAll() can delete it before the
  // menu itself goes.
  auto* group = new QActionGroup(this);
  group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
  groups_.append(group);
  return group;
}

void TintedMenu::clearAll() {
  // clear() removes the actions only. Without the two steps after it, a new set of groups would be
  // left behind by each rebuild.
  clear();
  qDeleteAll(groups_);
  groups_.clear();
}

QString scopeTitle(const std::optional<QString>& displayKey,
                   const QList<bindings::FfiAccount>& connected) {
  // A missing key and a key without a connected account both give "Alle". The result is not
  // escaped for mnemonics; the caller does that before using it as button text.
  if (!displayKey) return QStringLiteral("Alle");
  for (const auto& account : connected) {
    if (account.key == *displayKey) return elideGraphemes(account.label, 17);
  }
  return QStringLiteral("Alle");
}

// ---- ScopePicker ----

ScopePicker::ScopePicker(model::SessionModel& model, QWidget* parent)
    : QToolButton(parent), model_(model), menu_(new TintedMenu(this)) {
  setPopupMode(QToolButton::InstantPopup);
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  setMenu(menu_);
  setHelpText(this, QStringLiteral("Anzeige: wessen Daten Liste und Wissensdatenbank zeigen"));
  connect(menu_, &QMenu::aboutToShow, this, &ScopePicker::rebuild);
  for (auto signal :
       {&model::SessionModel::connectedAccountsChanged, &model::SessionModel::displayKeyChanged,
        &model::SessionModel::linkStatesChanged}) {
    connect(&model_, signal, this, &ScopePicker::refresh);
  }
  // The signals report later changes only, so the first state has to be fetched here.
  refresh();
}

void ScopePicker::refresh() {
  const QList<bindings::FfiAccount> connected = model_.connectedAccounts();
  // Choosing a scope makes sense only between accounts, so the button appears with the second
  // connected account and goes again when one is left.
  setVisible(connected.size() >= 2);
  const QString title = scopeTitle(model_.displayKey(), connected);
  setText(escapeMnemonic(title));
  // Read aloud whole (the title may be cut, and accounts of one server share their label).
  QString spoken = title;
  for (const auto& account : connected) {
    if (account.key == model_.displayKey()) {
      spoken = oneLine(model::SessionModel::accountTitle(account));
    }
  }
  setAccessibleName(QStringLiteral("Anzeige: ") + spoken);
  rebuildWhileOpen(menu_, [this] { rebuild(); });
}

void ScopePicker::rebuild() {
  menu_->clearAll();
  // "Alle Konten" and the accounts share one group, so at most one of them is checked.
  QActionGroup* group = menu_->choiceGroup();
  const std::optional<QString> displayKey = model_.displayKey();
  QAction* all = menu_->addAction(QStringLiteral("Alle Konten"));
  all->setCheckable(true);
  group->addAction(all);
  // Checked only without a display key. A key whose account is not in the list below leaves the
  // whole group unchecked.
  all->setChecked(!displayKey);
  connect(all, &QAction::triggered, this, [this] {
    model_.setDisplay(std::nullopt);
    rebuild();
  });
  menu_->addSeparator();
  const auto& links = model_.linkStates();
  for (const auto& account : model_.connectedAccounts()) {
    QAction* item =
        menu_->addAction(escapeMnemonic(oneLine(model::SessionModel::accountTitle(account))));
    item->setCheckable(true);
    group->addAction(item);
    item->setChecked(displayKey == account.key);
    const auto link = links.constFind(account.key);
    // An account without a link state counts as not connected and is drawn in the secondary
    // colour; it can still be chosen.
    item->setProperty(kSecondary, link == links.constEnd() || !model::isConnected(*link));
    item->setData(account.key);
    // The handler needs its own copy of the key, because `account` is gone once the loop moves on.
    const QString key = account.key;
    connect(item, &QAction::triggered, this, [this, key] {
      model_.setDisplay(key);
      rebuild();  // a checkable action checks itself; only the model decides
    });
  }
}

// ---- AccountPicker ----

AccountPicker::AccountPicker(model::SessionModel& model, QWidget* parent)
    : QToolButton(parent), model_(model), menu_(new TintedMenu(this)) {
  setPopupMode(QToolButton::InstantPopup);
  setMenu(menu_);
  setAutoRaise(true);
  connect(menu_, &QMenu::aboutToShow, this, &AccountPicker::rebuild);
  // These cover what the button and menu show: the overall status, the status per account, the
  // account lists and the scope label used in the help text.
  for (auto signal :
       {&model::SessionModel::agentStatusChanged, &model::SessionModel::uniformStatusChanged,
        &model::SessionModel::statusByAccountChanged,
        &model::SessionModel::connectedAccountsChanged,
        &model::SessionModel::scopedConnectedAccountsChanged,
        &model::SessionModel::scopeLabelChanged}) {
    connect(&model_, signal, this, &AccountPicker::refresh);
  }
  refresh();
}

// An unknown code is shown as its own title, so a status missing from the table stays readable. A
// code "busy" would give the title "busy", the offline symbol and the secondary colour.
QString AccountPicker::statusTitle() const {
  const QString code = model_.agentStatus();
  for (const auto& p : presences()) {
    if (p.code == code) return p.title;
  }
  return code;
}

QString AccountPicker::statusSymbol() const {
  const QString code = model_.agentStatus();
  for (const auto& p : presences()) {
    if (p.code == code) return p.symbol;
  }
  return QStringLiteral("person.crop.circle.badge.xmark");
}

QColor AccountPicker::statusColor() const {
  return presenceColor(model_.agentStatus(), palette());
}

QString AccountPicker::helpText() const {
  QString text = statusTitle();
  // With a single account the help is just the status, such as "Online". From two accounts on it
  // also says for which scope the status applies.
  if (model_.connectedAccounts().size() >= 2) {
    text += QStringLiteral(" \u2014 gilt f\u00FCr ") + model_.scopeLabel();
  }
  return text;
}

void AccountPicker::refresh() {
  setHelpText(this, helpText());
  setAccessibleName(QStringLiteral("Anwesenheit: ") + statusTitle());
  // The size hint depends on the status title, so the layout must ask for it again: "Abwesend"
  // needs more room than "Online".
  updateGeometry();
  update();
  rebuildWhileOpen(menu_, [this] { rebuild(); });
}

// An empty `target` is passed on to setStatus() as no particular account. An empty `current`
// matches no code and leaves the group unchecked.
void AccountPicker::addStatusGroup(const std::optional<QString>& target,
                                   const std::optional<QString>& current, const QString& section) {
  QActionGroup* group = menu_->choiceGroup();
  for (const auto& p : presences()) {
    auto* action = new SectionAction(escapeMnemonic(p.title), section, menu_);
    menu_->addAction(action);
    action->setCheckable(true);
    group->addAction(action);
    action->setChecked(current == p.code);
    action->setData(target.value_or(QString()));
    // Code and target are captured by value, as the handler runs long after this loop and the
    // caller's arguments are gone.
    const QString code = p.code;
    connect(action, &QAction::triggered, this, [this, code, target] {
      model_.setStatus(code, target);
      rebuild();  // checks follow the model only
    });
  }
}

void AccountPicker::rebuild() {
  menu_->clearAll();
  QStringList headers;
  const auto section = [this, &headers](const QString& header) {
    // Escaped like item texts, so assistive tools read the header as it is; TintedMenu draws
    // it as it is.
    menu_->addSection(escapeMnemonic(header));
    headers.append(header);
  };
  const QList<bindings::FfiAccount> scoped = model_.scopedConnectedAccounts();
  // The group for all accounts appears only if the scope holds at least two. Three connected
  // accounts, all in scope, give four sections with twelve items; with one of them in scope, only
  // that account's section is left.
  if (scoped.size() >= 2) {
    section(QStringLiteral("Alle Konten"));
    addStatusGroup(std::nullopt, model_.uniformStatus(), headers.last());
  }
  // With fewer than two connected accounts there is nothing to tell apart, so the three items
  // stand alone without a header.
  if (model_.connectedAccounts().size() < 2) {
    addStatusGroup(std::nullopt, model_.uniformStatus(), QString());
  } else {
    for (const auto& account : scoped) {
      section(oneLine(model::SessionModel::accountTitle(account)));
      addStatusGroup(account.key, model_.status(account.key), headers.last());
    }
  }
  // A menu sizes itself by its items only and cuts section headers at that width; the headers
  // tell the accounts apart, so the menu is as wide as the widest of them.
  menu_->setMinimumWidth(sectionMenuWidth(*menu_, headers));
}

// Must measure the same text, gap and icon size as paintEvent(), or the drawn content would not
// fit the button. The style then adds its own margins, without room for an arrow because
// initStyleOption() drops the menu features.
QSize AccountPicker::sizeHint() const {
  const QFontMetrics metrics(font());
  const int icon = metrics.height();
  const QSize content(metrics.horizontalAdvance(statusTitle() + QStringLiteral("  ")) + icon,
                      std::max(icon, metrics.height()));
  QStyleOptionToolButton option;
  initStyleOption(&option);
  return style()->sizeFromContents(QStyle::CT_ToolButton, &option, content, this);
}

void AccountPicker::initStyleOption(QStyleOptionToolButton* option) const {
  QToolButton::initStyleOption(option);
  // No pull-down arrow.
  option->features &= ~(QStyleOptionToolButton::HasMenu | QStyleOptionToolButton::MenuButtonPopup);
  const QColor color = statusColor();
  option->palette.setColor(QPalette::ButtonText, color);
  option->palette.setColor(QPalette::WindowText, color);
}

void AccountPicker::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  // With text and icon emptied, the style draws only the button's background and frame. The
  // content follows by hand, because the symbol stands after the text.
  option.text.clear();
  option.icon = QIcon();
  painter.drawComplexControl(QStyle::CC_ToolButton, option);
  const QColor color = statusColor();
  const QFontMetrics metrics(font());
  const QString text = statusTitle() + QStringLiteral("  ");
  const int icon = metrics.height();
  const int width = metrics.horizontalAdvance(text) + icon;
  const QRect area = rect();
  // QRect::center() rounds down, which the added 1 makes up for. In a button 100 wide the centre
  // is 49; content 60 wide starts at 49 - 30 + 1 = 20 and leaves 20 free on both sides.
  const int x = area.center().x() - width / 2 + 1;
  painter.setPen(color);
  painter.drawText(QRect(x, area.top(), width - icon, area.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  // Rendered for the screen's pixel ratio, so the symbol stays sharp on scaled displays.
  const QPixmap symbol = symbolPixmap(statusSymbol(), icon, color, devicePixelRatioF());
  painter.drawPixmap(QRect(x + width - icon, area.center().y() - icon / 2 + 1, icon, icon), symbol);
}

}  // namespace varnel::app::views
