// calligo-host NAME: serves the render request in the shared-memory block
// NAME and exits.

#include "host/calligo_app.h"

namespace {
calligo::CCalligoApp theApp;
}

int main(int argc, char** argv) {
  // No message loop follows: InitInstance does all the work and returns false.
  theApp.InitInstance(argc, argv);
  return theApp.ExitInstance();
}
