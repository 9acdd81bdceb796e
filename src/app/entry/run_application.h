#pragma once
// The whole life of the process: assembles the shell with its services,
// scheme, hooks and handlers, builds the configuration, runs the event loop
// and returns its exit code.

namespace tessary {

int run_application();

}  // namespace tessary
