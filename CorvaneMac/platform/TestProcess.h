#pragma once

// Whether this process runs the test suites: their main marks it, so that what a test process must
// never do (replacing the installed application, say) can refuse.
void markTestProcess();
bool isTestProcess();
