// The bare session-list client the benchmarks hold the program against: libcurl and simdjson into
// a plain row per session, every server asked at once, the rows sorted newest first and shown in
// a two-line QListView.
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QString>
#include <QThreadPool>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace varnel::bench {

// One session as the bare list keeps it: 112 bytes and its texts.
struct PlainRow {
  int64_t id = 0;
  QString name;
  QString lastMessage;
  QString lastMessageAt;
  QString status;
  int32_t server = 0;
  int32_t unread = 0;
};

struct BareServer {
  std::string baseUrl;  // as the server printed it, without a trailing "/"
  std::string token;
};

// The list type "all" of one server, read into rows; empty when the request or the reply fails.
// Any thread; one connection per call.
QList<PlainRow> fetchRows(const BareServer& server, int32_t index);

// The rows under the names and last messages, two lines each.
class PlainRows final : public QAbstractListModel {
 public:
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  void reset(QList<PlainRow> rows);
  qsizetype size() const { return rows_.size(); }

 private:
  QList<PlainRow> rows_;
};

// Loads the servers' lists, each on a thread of its own, and shows them.
class BareClient {
 public:
  explicit BareClient(std::vector<BareServer> servers);
  // Asks every server at once; `done` runs on the main thread once the rows are in the model.
  // Main thread; one load at a time.
  void load(std::function<void()> done);
  QListView& view() { return view_; }
  qsizetype rows() const { return model_.size(); }

 private:
  std::vector<BareServer> servers_;
  QThreadPool pool_;  // a thread per server
  PlainRows model_;
  QListView view_;
};

}  // namespace varnel::bench
