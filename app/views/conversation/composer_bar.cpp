// Composer: sending, note mode, canned insertion and file import.
#include "views/conversation/composer_bar.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/session_model.h"
#include "views/common/file_list_locale.h"
#include "views/common/focus_frame.h"
#include "views/common/mnemonic.h"
#include "views/common/symbols.h"
#include "views/conversation/canned_picker.h"
#include "views/conversation/composer_edit.h"

namespace varnel::app::views {
namespace {

QToolButton* labelledButton(const QString& text, const QString& symbol, const QString& tip,
                            QWidget* parent) {
  auto* button = new FocusFrameToolButton(parent);
  // A plain "&" would be read as a shortcut marker, so the shown text is escaped while the
  // accessible name below gets the raw text.
  button->setText(escapeMnemonic(text));
  button->setIcon(symbolIcon(symbol));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setHelpText(button, tip);
  button->setAccessibleName(text);
  button->setFocusPolicy(Qt::StrongFocus);
  return button;
}

}  // namespace

ComposerBar::ComposerBar(model::SessionModel& model, ConversationDrafts& drafts,
                         QWidget* sheetParent, QWidget* parent)
    : QWidget(parent),
      model_(model),
      drafts_(drafts),
      sheetParent_(sheetParent),
      note_(labelledButton(QStringLiteral("Notiz"), QStringLiteral("note.text"),
                           QStringLiteral("Interne Notiz — für den Kunden nicht sichtbar"), this)),
      canned_(labelledButton(QStringLiteral("Textbausteine"), QStringLiteral("text.bubble"),
                             QStringLiteral("Textbaustein einfügen"), this)),
      attach_(labelledButton(QStringLiteral("Anhang"), QStringLiteral("paperclip"),
                             QStringLiteral("Datei anhängen (max 26 MB)"), this)),
      edit_(new ComposerEdit(this)),
      send_(new QPushButton(escapeMnemonic(QStringLiteral("Senden")), this)) {
  note_->setCheckable(true);
  send_->setAccessibleName(QStringLiteral("Senden"));
  send_->setAutoDefault(false);

  auto* tools = new QHBoxLayout;
  tools->addWidget(note_);
  tools->addWidget(canned_);
  tools->addWidget(attach_);
  tools->addStretch();
  auto* input = new QHBoxLayout;
  input->addWidget(edit_, 1);
  input->addWidget(send_, 0, Qt::AlignBottom);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(6);
  layout->addLayout(tools);
  layout->addLayout(input);

  // Separate from the next connection because the look must follow the switch even while a draft
  // is being loaded.
  connect(note_, &QToolButton::toggled, this, &ComposerBar::updateMode);
  connect(note_, &QToolButton::toggled, this, [this](bool on) {
    // Only the user's own changes go to the store: `loading_` marks changes made by
    // showConversation and restored, and without an open conversation there is no key to write
    // under.
    if (!loading_ && shown_) drafts_.setNote(*shown_, on);
  });
  connect(canned_, &QToolButton::clicked, this, &ComposerBar::openCannedPicker);
  connect(attach_, &QToolButton::clicked, this, &ComposerBar::openFileDialog);
  connect(send_, &QPushButton::clicked, this, &ComposerBar::sendDraft);
  connect(edit_, &ComposerEdit::submitted, this, &ComposerBar::sendDraft);
  connect(edit_, &QPlainTextEdit::textChanged, this, [this] {
    const QString text = draft();
    // Kept outside the guard below, so the button is also right after a draft was loaded. Text of
    // spaces and line breaks only counts as blank.
    send_->setEnabled(!text.trimmed().isEmpty());
    if (!loading_ && shown_) drafts_.setText(*shown_, text);
  });
  // The field starts empty and has not emitted textChanged yet, so the button and the mode's texts
  // are set by hand here.
  send_->setEnabled(false);
  updateMode();
  connect(&model_, &model::SessionModel::selectedChanged, this, &ComposerBar::showConversation);
  connect(&drafts_, &ConversationDrafts::restored, this, &ComposerBar::restored);
  // A conversation may be selected before this bar is built, and selectedChanged would not report
  // it again.
  showConversation();
}

void ComposerBar::showConversation() {
  std::optional<ConversationDrafts::Key> key;
  // The key pairs the account with the conversation's id, so equal ids in two accounts keep
  // separate drafts.
  if (const auto& selected = model_.selected())
    key.emplace(model_.selectedAccountKey(), selected->id);
  // The same conversation with a fresher record keeps what is being typed.
  if (key == shown_) return;
  // Set before the field changes, so that everything that runs from its signals already sees the
  // new conversation. Nothing has to be saved for the old one, since each edit was stored as it
  // was made.
  shown_ = key;
  const ConversationDrafts::Draft draft = key ? drafts_.draft(*key) : ConversationDrafts::Draft{};
  // setPlainText and setChecked emit their signals before they return. Without the flag,
  // setPlainText would write the loaded text straight back to the store.
  loading_ = true;
  edit_->setPlainText(draft.text);  // another conversation: no undo into the last one's text
  edit_->moveCursor(QTextCursor::End);
  note_->setChecked(draft.note);
  loading_ = false;
}

void ComposerBar::restored(const ConversationDrafts::Key& key, const QString& prefix) {
  // Another conversation's draft needs nothing here: it is read from the store when that
  // conversation is opened.
  if (key != shown_) return;
  // The store already holds the result; the field catches up without writing back twice.
  loading_ = true;
  // Only the prefix is inserted, so what was typed since the send stays in the field and can still
  // be undone.
  edit_->prependText(prefix);
  note_->setChecked(drafts_.draft(key).note);
  loading_ = false;
}

bool ComposerBar::noteMode() const {
  return note_->isChecked();
}

QString ComposerBar::draft() const {
  return edit_->toPlainText();
}

void ComposerBar::updateMode() {
  const bool note = noteMode();
  edit_->setPlaceholder(note ? QStringLiteral("Interne Notiz …") : QStringLiteral("Nachricht …"));
  // Read aloud on focus: what the field writes now.
  edit_->setAccessibleName(note ? QStringLiteral("Interne Notiz") : QStringLiteral("Nachricht"));
  // Repaints the bar itself, whose yellow tint depends on the mode.
  update();
}

void ComposerBar::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  // The tint lies under the child widgets, since a parent is painted before its children.
  if (!noteMode()) return;
  QPainter painter(this);
  QColor yellow(255, 204, 0);
  yellow.setAlphaF(0.12f);
  painter.fillRect(rect(), yellow);
}

void ComposerBar::sendDraft() {
  const QString text = draft();
  // Needed besides the disabled button, because Return in the field arrives here through
  // `submitted` without passing the button.
  if (text.trimmed().isEmpty()) return;
  // The text goes out as typed, not trimmed: " Hallo" keeps its leading space.
  model_.send(text, noteMode());
  // Clearing emits textChanged, which also empties the stored draft and disables the button. The
  // note switch stays as it is, so a second note can follow.
  edit_->clearText();
}

void ComposerBar::openCannedPicker() {
  // A QPointer turns null when its dialog is deleted, so this blocks a second picker only while
  // one exists.
  if (picker_) return;
  // The conversation's account, never one a settings dialog or an article moved to.
  const QString account = model_.selectedAccountKey();
  // Loading and picker get the same `account`, so the list shown is the one being reloaded even if
  // the selection changes meanwhile.
  model_.loadCanned(account);
  picker_ = new CannedPicker(model_, account, sheetParent_);
  connect(picker_, &CannedPicker::picked, this, &ComposerBar::insertCanned);
  picker_->open();
}

void ComposerBar::insertCanned(const QString& body) {
  // The piece goes to the end on a line of its own, wherever the cursor was: "Hallo" and a body
  // "Danke" become two lines.
  edit_->appendPiece(body);
  // The picker leaves closing to this slot. The test lets the method be called without an open
  // picker.
  if (picker_) picker_->accept();
  edit_->setFocus();
}

void ComposerBar::openFileDialog() {
  if (fileDialog_) return;
  fileDialog_ = new QFileDialog(sheetParent_, QStringLiteral("Datei anhängen"));
  // Deleting the dialog on close clears `fileDialog_`, which lets the next click open a new one.
  fileDialog_->setAttribute(Qt::WA_DeleteOnClose);
  fileDialog_->setFileMode(QFileDialog::ExistingFile);
  fileDialog_->setAcceptMode(QFileDialog::AcceptOpen);
  formatFileListInProgramLocale(fileDialog_);
  connect(fileDialog_, &QFileDialog::fileSelected, this, &ComposerBar::upload);
  // Returns at once; the chosen path arrives later through fileSelected, and cancelling emits
  // nothing.
  fileDialog_->open();
}

void ComposerBar::upload(const QString& path) {
  // The file name alone is passed beside the path: for "/tmp/a.pdf" that is "a.pdf".
  if (path.isEmpty()) return;
  // The model checks and reads the file on its call pool.
  model_.uploadAttachment(path, QFileInfo(path).fileName());
}

}  // namespace varnel::app::views
