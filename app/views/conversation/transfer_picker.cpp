// Transfer picker: agent list, choice and closing.
#include "views/conversation/transfer_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "model/session_model.h"
#include "views/common/busy_indicator.h"
#include "views/common/colors.h"
#include "views/common/picker_row_delegate.h"
#include "views/common/row_list.h"
#include "views/common/sheet_parts.h"
#include "views/common/text_styles.h"

namespace varnel::app::views {
namespace {

// Start one past Qt::UserRole, clear of Qt's own roles. Name and email have separate roles so that
// the delegate can paint them as two lines.
enum AgentRole { IdRole = Qt::UserRole + 1, NameRole, EmailRole };
constexpr int kWidth = 360;
constexpr int kListHeight = 220;

}  // namespace

TransferPicker::TransferPicker(model::SessionModel& model, QString accountKey, int64_t sessionId,
                               QWidget* parent)
    : QDialog(parent),
      model_(model),
      accountKey_(std::move(accountKey)),
      sessionId_(sessionId),
      middle_(new QStackedWidget(this)),
      spinner_(new BusyIndicator(this)),
      list_(new QListView(this)),
      empty_(new QLabel(QStringLiteral("Keine anderen Agenten verfügbar."), this)),
      cancel_(new QPushButton(QStringLiteral("Abbrechen"), this)),
      agents_(new QStandardItemModel(this)) {
  sheet::setUp(this, QStringLiteral("Übergeben an …"));
  setAccessibleName(windowTitle());
  setFixedWidth(kWidth);
  QLabel* title = sheet::heading(windowTitle(), this);

  spinner_->setAccessibleName(QStringLiteral("Agenten werden geladen"));
  auto* spinnerPage = new QWidget(middle_);
  auto* spinnerRow = new QHBoxLayout(spinnerPage);
  spinnerRow->addStretch();
  spinnerRow->addWidget(spinner_);
  spinnerRow->addStretch();

  list_->setAccessibleName(QStringLiteral("Agenten"));
  list_->setModel(agents_);
  list_->setFixedHeight(kListHeight);
  setUpRowList(list_);
  // The two RowLine entries pair by position with the two texts returned below: name first, email
  // second. An agent without an email has no EmailRole data, so isValid() is false and the second
  // text is none, not an empty string.
  list_->setItemDelegate(new PickerRowDelegate(
      {RowLine{}, RowLine{TextStyle::caption, QFont::Normal, true, 1}},
      [](const QModelIndex& index) -> std::vector<std::optional<QString>> {
        std::optional<QString> email;
        if (const QVariant value = index.data(EmailRole); value.isValid()) email = value.toString();
        return {index.data(NameRole).toString(), email};
      },
      list_));
  // Where the style activates on a single click, one click sends both signals; chosen_ in choose()
  // lets just the first one through.
  connect(list_, &QListView::clicked, this, &TransferPicker::choose);
  connect(list_, &QListView::activated, this, &TransferPicker::choose);

  empty_->setTextFormat(Qt::PlainText);
  QPalette secondary = empty_->palette();
  secondary.setColor(QPalette::WindowText, colors::secondary(secondary));
  empty_->setPalette(secondary);
  empty_->setWordWrap(true);

  // The order fixes the page numbers used by loading() and showAgents(): 0 spinner, 1 list, 2
  // empty text. The first page added becomes the current one, so the sheet starts out loading.
  middle_->addWidget(spinnerPage);
  middle_->addWidget(list_);
  middle_->addWidget(empty_);

  // An auto-default button would answer Return in a dialog, and here Return belongs to the current
  // row of the list.
  cancel_->setAutoDefault(false);
  cancel_->setDefault(false);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(12);
  layout->addWidget(title);
  layout->addWidget(middle_);
  layout->addLayout(buttons);

  // A picker made for another conversation than the open one has nothing left to do.
  connect(&model_, &model::SessionModel::selectedChanged, this, [this] {
    if (!stillOpen()) reject();
  });

  // The answer is dropped when the sheet has closed (and deleted itself) first.
  model_.listAgents(this, [this](QList<bindings::FfiAgentUser> agents) { showAgents(agents); });
}

bool TransferPicker::loading() const {
  return middle_->currentIndex() == 0;
}

bool TransferPicker::stillOpen() const {
  // Account and id both have to match: the same id under another account counts as another
  // conversation.
  const auto& selected = model_.selected();
  return selected && selected->id == sessionId_ && model_.selectedAccountKey() == accountKey_;
}

void TransferPicker::showAgents(const QList<bindings::FfiAgentUser>& agents) {
  for (const auto& agent : agents) {
    auto* item = new QStandardItem;
    const QString name = agent.displayName.value_or(agent.name);
    item->setData(qint64(agent.id), IdRole);
    item->setData(name, NameRole);
    // Left unset without an email, which the delegate's function reads as none.
    if (agent.email) item->setData(*agent.email, EmailRole);
    item->setData(agent.email ? name + QStringLiteral(", ") + *agent.email : name,
                  Qt::AccessibleTextRole);
    item->setEditable(false);
    agents_->appendRow(item);
  }
  // Leaves the spinner page for good, so loading() is false from here on. The switch comes before
  // setFocus() so that the list is on the visible page when it takes the focus.
  middle_->setCurrentIndex(agents.isEmpty() ? 2 : 1);
  if (!agents.isEmpty()) {
    // Where Return picks; shown as the focus frame, not as a choice.
    list_->setCurrentIndex(agents_->index(0, 0));
    list_->setFocus();
  }
}

void TransferPicker::choose(const QModelIndex& index) {
  // An invalid index leaves the sheet open and chosen_ unset, so a real row can still be picked
  // afterwards.
  if (chosen_ || !index.isValid()) return;
  chosen_ = true;
  // If the conversation is no longer the open one, nothing is transferred, but the sheet closes
  // all the same.
  if (stillOpen()) model_.transfer(sessionId_, index.data(IdRole).toLongLong());
  accept();
}

}  // namespace varnel::app::views
