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

// The cores the checking thread may use: the process's but the caller's. A
// new thread starts on its creator's core and waits there until the
// scheduler's periodic balance moves it (about 2 ms on the machine measured,
// as long as the whole check), so the two would take turns on one core.
// False when there is no other core: a thread would only take turns.
bool cores_beside_this_one(cpu_set_t *cores) {
  if (0 != pthread_getaffinity_np(pthread_self(), sizeof(*cores), cores))
    return false;
  const int here = sched_getcpu();
  if (here < 0 || here >= CPU_SETSIZE || !CPU_ISSET(here, cores) || CPU_COUNT(cores) < 2)
    return false;
  CPU_CLR(here, cores);
  return true;
}

}  // namespace

PairModelCheck::PairModelCheck(const QString &path)
    : path_(path), file_(ime_pinyin::path_to_bytes(path)) {
  if (path_.isEmpty())
    return;
  model_.reset(new (std::nothrow) ime_pinyin::PairModel());
  cpu_set_t cores;
  if (nullptr == model_ || !cores_beside_this_one(&cores))
    return;  // take() checks the file, if there is a model
  try {
    thread_ = std::thread([this] { model_->check_file(file_.constData()); });
  } catch (const std::system_error &) {
    return;
  }
  pthread_setaffinity_np(thread_.native_handle(), sizeof(cores), &cores);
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
