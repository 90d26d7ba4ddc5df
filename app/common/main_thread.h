// The thread rule of main-thread methods, checked where assertions are on.
#pragma once

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>

namespace varnel::app {

// Asserts that the caller runs on the application's main thread; `where` names the caller.
// Nothing before the application object exists, and nothing at all where assertions are off.
inline void assertMainThread([[maybe_unused]] const char* where) {
#ifndef QT_NO_DEBUG
  const QCoreApplication* app = QCoreApplication::instance();
  Q_ASSERT_X(app == nullptr || QThread::currentThread() == app->thread(), where,
             "called off the main thread");
#endif
}

}  // namespace varnel::app

// At the top of a method that runs on the main thread only.
#define VARNEL_ASSERT_MAIN_THREAD() ::varnel::app::assertMainThread(Q_FUNC_INFO)
