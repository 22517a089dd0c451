// TWorkQueue: one worker thread for a window that must stay responsive. Pieces
// of work run there one after the other; what they hand back (Post) and
// their end run on the queue's thread, in the order they were posted.
//
// - Cancel(id) asks a piece to stop (Stopped() turns true); what it posts
//   and its end still arrive: the window tells how the work ended.
// - Drop(id) stops a piece that was replaced: what it posts from then on,
//   and its end, never arrive.
// - CancelAllAndWait() cancels every piece, waits until the worker is idle
//   and delivers what the pieces posted before it returns.
//
// No widgets are involved: the queue works under a plain QCoreApplication.
#pragma once

#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace brisolt {

class TWorkQueue : public QObject {
  Q_OBJECT

 public:
  // What a piece of work sees of itself.
  class TTicket {
   public:
    explicit TTicket(uint64_t Id) : FId(Id) {}
    uint64_t Id() const { return FId; }
    bool Stopped() const { return FStopped.load(); }
    bool Dropped() const { return FDropped.load(); }

   private:
    friend class TWorkQueue;
    const uint64_t FId;
    std::atomic<bool> FStopped{false};
    std::atomic<bool> FDropped{false};
  };
  using TWork = std::function<void(TTicket& Ticket)>;
  // Failure: the text of an exception that escaped the work; empty when it ended normally.
  using TEnded = std::function<void(uint64_t Id, const std::string& Failure)>;

  explicit TWorkQueue(QObject* Parent = nullptr);
  // Drops every piece and waits for the worker.
  ~TWorkQueue() override;

  // Queues Work; returns its id (never 0).
  uint64_t Start(TWork Work, TEnded Ended);
  // Runs Result on the queue's thread after what the piece posted before,
  // unless the piece has been dropped by then. Safe from any thread.
  void Post(uint64_t Id, std::function<void()> Result);
  void Cancel(uint64_t Id);
  void Drop(uint64_t Id);
  void CancelAllAndWait();
  // Pieces started whose end has not been delivered (or that were dropped).
  int Pending() const;

 private:
  std::shared_ptr<TTicket> Find(uint64_t Id) const;
  void Deliver(const std::shared_ptr<TTicket>& Ticket, const std::function<void()>& Result);

  QThreadPool FWorker;
  mutable std::mutex FMutex;  // guards FTickets and FLastId
  std::map<uint64_t, std::shared_ptr<TTicket>> FTickets;
  uint64_t FLastId = 0;
};

}  // namespace brisolt
