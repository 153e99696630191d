/*
 * Passes the command line to run() and returns its status.
 */
#include "app/run.hpp"

int main(int argc, char** argv) {
    return kestrelin::app::run(argc, argv);
}
