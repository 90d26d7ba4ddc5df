/*
 * Fetches the servers' session lists over HTTP, turns the JSON into plain rows and shows them
 * merged in one list view. BareClient::load starts one pool task per server; each runs fetchRows
 * with its own curl handle and parser and stores the result in its own slot of a shared Round. The
 * task that finishes last queues the merge, the sort and PlainRows::reset to the application
 * object's thread, so the pool does not touch the model or the view. A failed server leaves an
 * empty list, and the round still completes.
 */
#include "bare_client.h"

#include <curl/curl.h>
#include <simdjson.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "curl_sink.h"

namespace varnel::bench {

namespace {

QString text(simdjson::dom::element value) {
  std::string_view view;
  // A JSON null or a number is not a string and gives an empty text. Otherwise the bytes are
  // copied, so the row can outlive the parser that owns the view.
  if (value.get(view) != simdjson::SUCCESS) return {};
  return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

QString field(simdjson::dom::object session, std::string_view name) {
  simdjson::dom::element value;
  if (session[name].get(value) != simdjson::SUCCESS) return {};
  return text(value);
}

int64_t number(simdjson::dom::object session, std::string_view name) {
  int64_t value = 0;
  // A missing key, a null, a number written as a string and a value outside int64_t all end as 0.
  if (session[name].get(value) != simdjson::SUCCESS) return 0;
  return value;
}

}  // namespace

QList<PlainRow> fetchRows(const BareServer& server, int32_t index) {
  std::string body;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return {};
  const std::string url =
      server.baseUrl +
      "/api.php?mod=support-external/session_list&area=frontend&list_type=all&department_id=0";
  const std::string bearer = "Authorization: Bearer " + server.token;
  curl_slist* headers = curl_slist_append(nullptr, bearer.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_to_string);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  const CURLcode status = curl_easy_perform(curl);
  // libcurl does not copy the header list, so it may be freed only once the transfer is over.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // This catches transfer errors only. An HTTP error status still counts as CURLE_OK, and its
  // reply yields no rows unless it holds data.sessions.
  if (status != CURLE_OK) return {};

  simdjson::dom::parser parser;
  simdjson::dom::array sessions;
  // simdjson carries an error through the chained lookups, so this one test covers bad JSON, a
  // missing key and a value that is not an array.
  if (parser.parse(body)["data"]["sessions"].get(sessions) != simdjson::SUCCESS) return {};
  QList<PlainRow> rows;
  rows.reserve(qsizetype(sessions.size()));
  for (simdjson::dom::element element : sessions) {
    simdjson::dom::object session;
    if (element.get(session) != simdjson::SUCCESS) continue;
    PlainRow row;
    row.id = number(session, "id");
    row.name = field(session, "customer_name");
    row.lastMessage = field(session, "last_message");
    row.lastMessageAt = field(session, "last_message_at");
    row.status = field(session, "status");
    row.unread = int32_t(number(session, "unread_count"));
    row.server = index;
    rows.append(std::move(row));
  }
  return rows;
}

int PlainRows::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant PlainRows::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || index.row() >= rows_.size()) return {};
  const PlainRow& row = rows_.at(index.row());
  return row.name + u'\n' + row.lastMessage;
}

void PlainRows::reset(QList<PlainRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

BareClient::BareClient(std::vector<BareServer> servers) : servers_(std::move(servers)) {
  // With a thread for every server, no request waits in the pool's queue behind a slow one.
  pool_.setMaxThreadCount(int(servers_.size()));
  view_.setUniformItemSizes(true);
  view_.setModel(&model_);
  view_.resize(360, 700);
}

void BareClient::load(std::function<void()> done) {
  struct Round {
    std::mutex lock;
    std::vector<QList<PlainRow>> lists;
    std::atomic<int> left{0};
  };
  auto round = std::make_shared<Round>();
  round->lists.resize(servers_.size());
  // Set before any task starts: counting up inside the loop could let a quick first task reach
  // zero while others are still to be started.
  round->left = int(servers_.size());
  for (size_t i = 0; i < servers_.size(); ++i) {
    pool_.start([this, round, i, done] {
      QList<PlainRow> rows = fetchRows(servers_[i], int32_t(i));
      {
        const std::lock_guard<std::mutex> hold(round->lock);
        round->lists[i] = std::move(rows);
      }
      // The atomic decrement gives zero to exactly one task. With three servers the results are 2,
      // 1 and 0, and by the last one all slots are filled.
      if (--round->left != 0) return;
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [this, round, done] {
            QList<PlainRow> all;
            qsizetype total = 0;
            for (const auto& list : round->lists) total += list.size();
            all.reserve(total);
            for (auto& list : round->lists) {
              for (auto& row : list) all.append(std::move(row));
              list = {};
            }
            // Times are compared as text, which is chronological for the form "2026-12-16
            // 09:41:12". Rows without a time sort last, and equal times keep the order of servers
            // and of their replies.
            std::stable_sort(all.begin(), all.end(), [](const PlainRow& a, const PlainRow& b) {
              return a.lastMessageAt > b.lastMessageAt;
            });
            model_.reset(std::move(all));
            if (done) done();
          },
          Qt::QueuedConnection);
    });
  }
}

}  // namespace varnel::bench
