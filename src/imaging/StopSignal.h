// TStopSignal: what the imaging library asks while an operation runs, so that
// long work can be stopped in the middle of a picture.
#pragma once

namespace brisolt {

class TStopSignal {
 public:
  virtual ~TStopSignal() = default;
  // True when the operation should stop; may be asked from the library's threads.
  virtual bool Stopped() const = 0;
};

}  // namespace brisolt
