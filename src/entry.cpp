/*
 * Hands the program's arguments to kestro::main and returns its exit status.
 */
#include "translation.hpp"

int main(int argc, char** argv) { return kestro::main(argc, argv); }
