#pragma once

namespace kestrelin::app {

// Builds the application, runs the event loop until the program is asked to quit, and gives the
// process exit status: 0 on every ordinary end, 101 when start-up fails.
int run(int argc, char** argv);

}  // namespace kestrelin::app
