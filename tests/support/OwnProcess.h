#pragma once

// Qt Multimedia reaches the sound server once per process and keeps that connection (or the lack
// of one) for good, so a test that brings a sound server of its own, or none, cannot share its
// process with another test that touches audio. Such a test begins with
//     if (handedToOwnProcess())
//         return;
// When this process runs other tests too, the test is run alone in a fresh process of this test
// binary, its failures are recorded here, and the call answers true; in the process that runs it
// alone (the fresh one, or one that runs only this test) it answers false and the test goes on.
bool handedToOwnProcess();
