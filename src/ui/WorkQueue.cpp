/*
 * Runs queued pieces of work one at a time on a one-thread pool and sends their posted results and
 * their end back to the queue object's thread as queued calls. Start files a ticket under a fresh
 * id in FTickets. Cancel and Drop look the ticket up and set its atomic flags, which the work
 * polls and the delivery lambdas check. A ticket stays in the map until its end lambda runs.
 */
#include "ui/WorkQueue.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <exception>

namespace brisolt {

TWorkQueue::TWorkQueue(QObject* Parent) : QObject(Parent) { FWorker.setMaxThreadCount(1); }

TWorkQueue::~TWorkQueue() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    for (auto& [id, ticket] : FTickets) {
      // Marking every ticket dropped keeps queued results and ends from calling back once the
      // queue is gone.
      ticket->FDropped = true;
      ticket->FStopped = true;
    }
  }
  FWorker.waitForDone();
}

uint64_t TWorkQueue::Start(TWork Work, TEnded Ended) {
  std::shared_ptr<TTicket> ticket;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    // The pre-increment makes the first id 1, so 0 never names a piece.
    ticket = std::make_shared<TTicket>(++FLastId);
    FTickets[ticket->Id()] = ticket;
  }
  FWorker.start([this, ticket, Work = std::move(Work), Ended = std::move(Ended)] {
    std::string failure;
    // A piece dropped before its turn skips Work but still posts its end, so its ticket is erased.
    if (!ticket->Dropped()) {
      try {
        Work(*ticket);
      } catch (const std::exception& e) {
        failure = e.what();
        if (failure.empty()) failure = "Unknown error";
      } catch (...) {
        failure = "Unknown error";
      }
    }
    // Posted after everything the work posted, so delivered after it.
    QMetaObject::invokeMethod(
        this,
        [this, ticket, Ended, failure] {
          {
            std::lock_guard<std::mutex> lock(FMutex);
            FTickets.erase(ticket->Id());
          }
          // Pending counts a piece until this erase, dropped pieces included.
          if (!ticket->Dropped() && Ended) Ended(ticket->Id(), failure);
        },
        Qt::QueuedConnection);
  });
  return ticket->Id();
}

std::shared_ptr<TWorkQueue::TTicket> TWorkQueue::Find(uint64_t Id) const {
  std::lock_guard<std::mutex> lock(FMutex);
  const auto it = FTickets.find(Id);
  return it == FTickets.end() ? nullptr : it->second;
}

void TWorkQueue::Post(uint64_t Id, std::function<void()> Result) {
  std::shared_ptr<TTicket> ticket = Find(Id);
  if (!ticket || ticket->Dropped()) return;
  QMetaObject::invokeMethod(
      this,
      [ticket, Result = std::move(Result)] {
        // Checked again here because Drop can come between posting and delivery.
        if (!ticket->Dropped()) Result();
      },
      Qt::QueuedConnection);
}

void TWorkQueue::Cancel(uint64_t Id) {
  if (std::shared_ptr<TTicket> ticket = Find(Id)) ticket->FStopped = true;
}

void TWorkQueue::Drop(uint64_t Id) {
  if (std::shared_ptr<TTicket> ticket = Find(Id)) {
    ticket->FDropped = true;
    ticket->FStopped = true;
  }
}

void TWorkQueue::CancelAllAndWait() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    for (auto& [id, ticket] : FTickets) ticket->FStopped = true;
  }
  FWorker.waitForDone();
  // Delivers the queued calls the finished pieces left for this object before returning.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

int TWorkQueue::Pending() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return static_cast<int>(FTickets.size());
}

}  // namespace brisolt
