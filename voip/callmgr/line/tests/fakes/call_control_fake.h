// A recording stand-in of the phone core's call operations the line logic asks for: each
// call is kept as one line of text ("hold 0", "refer 0 <uri>", "fax 1 6") in the order
// made, and the results of hold, resume and answer are set by the test. Ending a session
// empties its call slot and makes it idle, as the phone core does.
#pragma once

#include <string>
#include <vector>

namespace linefake {

struct CallControl {
    std::vector<std::string> calls;
    int holdResult = 0;
    int resumeResult = 0;
    int answerResult = 0;
    // The Refer-To the builder writes while both sessions have a call.
    std::string referTo = "<sip:200@192.0.2.5?Replaces=a1%3Bto-tag%3DR%3Bfrom-tag%3DL>";
};

// The stand-in's record; reset by the test fixture before each case.
CallControl& callControl();

}  // namespace linefake
