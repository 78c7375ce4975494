#pragma once

class QCoreApplication;

// Ends the event loop, as closing the window does, when the session asks the program to end
// (SIGTERM, SIGINT, SIGHUP), so that the window ends its downloads on the way out and leaves no
// half-made file; the default action would end the program and leave them running.
void quit_on_termination_signals(QCoreApplication& app);
