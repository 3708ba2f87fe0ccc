#pragma once
// Every platform object remembers the status of its last failed call. Nothing
// reads it in normal operation; a failed step simply draws nothing. Tests read
// it to see that a call was refused.

namespace calligo::platform {

enum class Status {
  Ok = 0,
  GenericError,
  InvalidParameter,
  OutOfMemory,
  ObjectBusy,
  InsufficientBuffer,
  NotImplemented,
  WrongState,
  FontFamilyNotFound,
  FontStyleNotFound,
};

class StatusHolder {
 public:
  Status LastStatus() const { return lastStatus_; }

 protected:
  // Records a failure and hands the status back, so a call can end with
  // `return Fail(Status::InvalidParameter);`. Ok is never recorded.
  Status Fail(Status s) const {
    if (s != Status::Ok) lastStatus_ = s;
    return s;
  }
  Status Record(Status s) const { return Fail(s); }

 private:
  mutable Status lastStatus_ = Status::Ok;
};

}  // namespace calligo::platform
