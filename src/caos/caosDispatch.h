// The numbered dispatch from command-table entries to their handlers. The virtual machine
// calls through it; the dispatch itself is generated from commands/commands.def beside the
// handlers it calls.
#pragma once

class caosVM;

/// A command (c_), expression (v_) or setter (s_) handler.
using caosHandler = void (*)(caosVM&);

/// Calls handler #number on the machine. A number outside the dispatch table
/// throws caosException "Unknown dispatchCAOS index: <number>"; 2 is the empty handler.
void dispatchCAOS(caosVM& vm, int number);

/// The handler that dispatchCAOS calls for the number, with the same range check.
caosHandler caosHandlerFor(int number);
