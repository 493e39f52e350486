// SPDX-License-Identifier: MIT
#include "pairmodelcheck.h"

#include <pthread.h>
#include <sched.h>

#include <new>
#include <system_error>
#include <utility>

#include "pathbytes.h"

namespace Morvane {
namespace internal {
namespace {

// A new thread starts on the core of the thread that made it and waits there
// until the scheduler's periodic balance moves it (about 2 ms on the machine
// measured, as long as the whole check), so the two would take turns on one
// core. The checking thread is kept off the caller's core instead, when the
// process may use another.
void keep_off_this_core(std::thread *thread) {
  cpu_set_t cores;
  if (0 != pthread_getaffinity_np(pthread_self(), sizeof(cores), &cores))
    return;
  const int here = sched_getcpu();
  if (here < 0 || here >= CPU_SETSIZE || !CPU_ISSET(here, &cores) || CPU_COUNT(&cores) < 2)
    return;
  CPU_CLR(here, &cores);
  pthread_setaffinity_np(thread->native_handle(), sizeof(cores), &cores);
}

}  // namespace

PairModelCheck::PairModelCheck(const QString &path)
    : path_(path), file_(ime_pinyin::path_to_bytes(path)) {
  if (path_.isEmpty())
    return;
  model_.reset(new (std::nothrow) ime_pinyin::PairModel());
  if (nullptr == model_)
    return;
  try {
    thread_ = std::thread([this] { model_->check_file(file_.constData()); });
  } catch (const std::system_error &) {
    return;  // take() checks the file instead
  }
  keep_off_this_core(&thread_);
}

PairModelCheck::~PairModelCheck() {
  if (thread_.joinable())
    thread_.join();
}

std::unique_ptr<ime_pinyin::PairModel> PairModelCheck::take() {
  if (thread_.joinable())
    thread_.join();
  else if (nullptr != model_)
    model_->check_file(file_.constData());
  return std::move(model_);
}

}  // namespace internal
}  // namespace Morvane
