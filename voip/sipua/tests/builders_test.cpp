// Request and response builders: the exact texts they write.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sipcore/dialog.h"
#include "sipcore/message.h"
#include "sipua/sua.h"
#include "sipua/sua_records.h"
#include "sipua/sua_request.h"
#include "sipua/sua_response.h"
#include "sua_test_support.h"

namespace {

using sua_test::format;
using sua_test::header;
using sua_test::Layer;
using sua_test::Locked;

// A request built outside a dialog, as text ("" when the builder refused it).
std::string outside(const char* method, const char* to, const char* proxy = nullptr) {
    // Held until the text is copied out, because both the builder and the global
    // `sua.listen_socket` belong to the shared context. Callers that already hold a `Locked` of
    // their own use the builders directly.
    Locked lock;
    sipc_message_record* request = nullptr;
    // A non-zero result is the refusal, and it becomes an empty string so that tests can compare
    // it like any other text. On this path no message is formatted or destroyed.
    if (sua_build_out_of_dialog_request(&request, method, to, "UDP", "<sip:1001@voip.example>",
                                        proxy, nullptr, sua.listen_socket[0]) != 0)
        return "";
    // The text is a copy of its own, so the message can be destroyed before returning and no test
    // has to free anything.
    std::string text = format(request);
    sipc_message_destroy(request);
    return text;
}

// Every test gets a new fixture, and `SetUp` makes the layer listen before the body runs. The
// builders need that, since they are handed `sua.listen_socket[0]`, and `port()` supplies the
// number expected in each Via and Contact.
class SuaBuilders : public ::testing::Test {
  protected:
    void SetUp() override { layer_.listen(); }
    std::string port() const { return std::to_string(layer_.port()); }
    Layer layer_;
};

// Branch, tag and Call-ID differ from run to run, so they are matched as one or more digits while
// the text around them is fixed. Requests outside a dialog start at CSeq 20, unlike a REGISTER,
// which starts at 1.
TEST_F(SuaBuilders, OutsideADialogViaCSeqMaxForwardsAndAccept) {
    // The fatal check that follows stops the test on a refused request. Without it the later lines
    // would dereference headers that an empty text does not have.
    const std::string options = outside("OPTIONS", "<sip:proxy@voip.example>");
    ASSERT_FALSE(options.empty());
    EXPECT_EQ(sua_test::firstLine(options), "OPTIONS sip:proxy@voip.example SIP/2.0");
    EXPECT_TRUE(std::regex_match(
        *header(options, "Via"),
        std::regex("SIP/2\\.0/UDP 127\\.0\\.0\\.2:" + port() + ";rport;branch=z9hG4bK[0-9]+")))
        << *header(options, "Via");
    EXPECT_EQ(header(options, "CSeq"), "20 OPTIONS");
    EXPECT_EQ(header(options, "Max-Forwards"), "70");
    EXPECT_EQ(header(options, "Accept"), "application/sdp");
    EXPECT_EQ(header(options, "User-Agent"), "sua/1.0");
    EXPECT_TRUE(std::regex_match(*header(options, "From"),
                                 std::regex("<sip:1001@voip\\.example>;tag=[0-9]+")));
    EXPECT_TRUE(std::regex_match(*header(options, "Call-ID"), std::regex("[0-9]+")));
    // Of the methods tried here OPTIONS alone carries an Accept header; these three must not have
    // one. The CSeq number stays 20 for each, as every call of `outside` builds a separate
    // request.
    for (const char* method : {"INVITE", "MESSAGE", "INFO"}) {
        const std::string text = outside(method, "<sip:2002@voip.example>");
        EXPECT_EQ(header(text, "Accept"), std::nullopt) << method;
        EXPECT_EQ(header(text, "CSeq"), std::string("20 ") + method);
    }
    // With the flag cleared the Via goes straight from the port to the branch. This comes after
    // the checks above because they expect `;rport` to be present.
    sua.use_rport = 0;
    EXPECT_TRUE(std::regex_match(
        *header(outside("OPTIONS", "<sip:a@b.example>"), "Via"),
        std::regex("SIP/2\\.0/UDP 127\\.0\\.0\\.2:" + port() + ";branch=z9hG4bK[0-9]+")));
}

TEST_F(SuaBuilders, ProxiesAndHeadersOfTheToUri) {
    // The `lr` parameter marks a loose router: the request line keeps the real target and the
    // proxy is only listed in Route.
    const std::string loose = outside("INVITE", "<sip:2002@voip.example>", "<sip:edge.example;lr>");
    EXPECT_EQ(sua_test::firstLine(loose), "INVITE sip:2002@voip.example SIP/2.0");
    EXPECT_EQ(header(loose, "Route"), "<sip:edge.example;lr>");
    // Without `lr` the two swap places. The proxy becomes the request URI, and the target moves
    // into Route so that it is not lost on the way.
    const std::string strict = outside("INVITE", "<sip:2002@voip.example>", "<sip:edge.example>");
    EXPECT_EQ(sua_test::firstLine(strict), "INVITE sip:edge.example SIP/2.0");
    EXPECT_EQ(header(strict, "Route"), "<sip:2002@voip.example>");
    // Headers written after `?` in the To URI turn into headers of the request, with escapes
    // decoded: `%3Csip:r.example%3Blr%3E` becomes `<sip:r.example;lr>`. They must then be gone
    // from both To and the request line.
    const std::string withHeaders =
        outside("MESSAGE", "<sip:2002@voip.example?Subject=hi&Route=%3Csip:r.example%3Blr%3E>");
    EXPECT_EQ(header(withHeaders, "Subject"), "hi");
    EXPECT_EQ(header(withHeaders, "Route"), "<sip:r.example;lr>");
    EXPECT_EQ(header(withHeaders, "To"), "<sip:2002@voip.example>");
    EXPECT_EQ(sua_test::firstLine(withHeaders), "MESSAGE sip:2002@voip.example SIP/2.0");
    // Two refusals: an empty method, and a To value that does not parse as an address.
    EXPECT_EQ(outside("", "<sip:a@b>"), "");
    EXPECT_EQ(outside("INVITE", "no uri at all <"), "");
}

// Works on a registration record directly, without sending anything. The lock covers the whole
// test because the record, the builder and the listening socket are all used from here.
TEST_F(SuaBuilders, RegisterStartsAtOneWithItsLineContactAndExpires) {
    Locked lock;
    sua_reg_rec* registration = nullptr;
    ASSERT_EQ(sua_reg_init(&registration, "<sip:1001@voip.example>", "sip:registrar.example",
                           nullptr, nullptr, sua.listen_socket[0]),
              0);
    // The period is set on the record before building, since the builder takes Expires from it:
    // 1800 here gives `Expires: 1800`.
    registration->period = 1800;
    sipc_message_record* request = nullptr;
    ASSERT_EQ(sua_build_register(registration, &request, "UDP", sua.listen_socket[0]), 0);
    const std::string text = format(request);
    EXPECT_EQ(sua_test::firstLine(text), "REGISTER sip:registrar.example SIP/2.0");
    EXPECT_EQ(header(text, "CSeq"), "1 REGISTER");
    EXPECT_EQ(header(text, "To"), "<sip:1001@voip.example>");
    // The Contact repeats the record's own `line` value, so the expected text is put together from
    // the record and not from a constant. The transport is written out even for UDP, which the
    // Contact of a request inside a dialog does not do.
    EXPECT_EQ(header(text, "Contact"),
              "<sip:1001@127.0.0.2:" + port() + ";transport=UDP;line=" + registration->line + ">");
    EXPECT_EQ(header(text, "Expires"), "1800");
    EXPECT_EQ(header(text, "Content-Length"), "0");
    sipc_message_destroy(request);
    sua_reg_free(registration);
}

// A caller dialog from a 200 with the given Record-Route lines.
sipc_dialog_record* dialogWithRoutes(const std::string& recordRoutes) {
    // This side is the caller, so From with `ours` becomes the local end and To with `theirs` the
    // remote one. The CSeq of 20 is the number the dialog starts from, and the Contact is the
    // target of later requests.
    sipc_message_record* answer = sua_test::parse(
        "SIP/2.0 200 OK\n"
        "Via: SIP/2.0/UDP 127.0.0.2:5060;branch=z9hG4bK1\n" +
        recordRoutes +
        "From: <sip:1001@voip.example>;tag=ours\n"
        "To: <sip:2002@voip.example>;tag=theirs\n"
        "Call-ID: dialog-1\n"
        "CSeq: 20 INVITE\n"
        "Contact: <sip:2002@192.0.2.7:5062>\n\n");
    sipc_dialog_record* dialog = nullptr;
    // A non-fatal check, because googletest allows the fatal ones only in functions returning
    // void. The answer is destroyed right after, so the dialog has to live on without it; the
    // caller destroys the dialog.
    EXPECT_EQ(sipc_dialog_new_as_caller(&dialog, answer), 0);
    sipc_message_destroy(answer);
    return dialog;
}

// Builds on the given dialog and can change it: a BYE moves its sequence number on, so the order
// of calls on one dialog affects the CSeq that each request shows.
std::string inDialog(const char* method, sipc_dialog_record* dialog) {
    Locked lock;
    sipc_message_record* request = nullptr;
    if (sua_build_dialog_request(&request, method, dialog, "UDP", sua.listen_socket[0]) != 0)
        return "";
    std::string text = format(request);
    sipc_message_destroy(request);
    return text;
}

std::vector<std::string> routesOf(const std::string& text) {
    std::vector<std::string> routes;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Route: ", 0) == 0) routes.push_back(line.substr(7, line.size() - 8));
    return routes;
}

// A caller uses the Record-Route lines in reverse order, so p2, p1 in the 200 becomes p1, p2 in
// the request. The first half has loose routers, the second strict ones.
TEST_F(SuaBuilders, InsideADialogRouteSetsAndSequenceNumbers) {
    sipc_dialog_record* loose =
        dialogWithRoutes("Record-Route: <sip:p2.example;lr>\nRecord-Route: <sip:p1.example;lr>\n");
    const std::string bye = inDialog("BYE", loose);
    // With loose routing the request line is the remote Contact, and the whole route set stays in
    // Route.
    EXPECT_EQ(sua_test::firstLine(bye), "BYE sip:2002@192.0.2.7:5062 SIP/2.0");
    EXPECT_EQ(routesOf(bye),
              (std::vector<std::string>{"<sip:p1.example;lr>", "<sip:p2.example;lr>"}));
    EXPECT_EQ(header(bye, "To"), "<sip:2002@voip.example>;tag=theirs");
    EXPECT_EQ(header(bye, "From"), "<sip:1001@voip.example>;tag=ours");
    EXPECT_EQ(header(bye, "CSeq"), "21 BYE");
    EXPECT_EQ(header(bye, "Contact"), "<sip:1001@127.0.0.2:" + port() + ">");
    sipc_dialog_destroy(loose);

    sipc_dialog_record* strict =
        dialogWithRoutes("Record-Route: <sip:p2.example>\nRecord-Route: <sip:p1.example>\n");
    const std::string ack = inDialog("ACK", strict);
    // With strict routing the first hop, p1, is taken out of the route set to be the request URI.
    // The remote Contact is then appended as the last Route, so that the final hop can restore it.
    EXPECT_EQ(sua_test::firstLine(ack), "ACK sip:p1.example SIP/2.0");
    EXPECT_EQ(routesOf(ack),
              (std::vector<std::string>{"<sip:p2.example>", "<sip:2002@192.0.2.7:5062>"}));
    EXPECT_EQ(header(ack, "CSeq"), "20 ACK");  // the current number
    // The ACK has to reuse the number of its INVITE and leaves the dialog's counter alone, so the
    // BYE built after it still gets 20 + 1 = 21.
    EXPECT_EQ(header(inDialog("BYE", strict), "CSeq"), "21 BYE");
    EXPECT_EQ(header(inDialog("OPTIONS", strict), "Accept"), "application/sdp");
    sipc_dialog_destroy(strict);
}

TEST_F(SuaBuilders, CancelCopiesTheInvite) {
    Locked lock;
    // Two Via lines with different branches show which one is copied, and the Route line shows
    // that the CANCEL takes the same path as the INVITE.
    sipc_message_record* invite = sua_test::parse(
        "INVITE sip:2002@voip.example SIP/2.0\n"
        "Via: SIP/2.0/UDP 127.0.0.2:5060;branch=z9hG4bKinv\n"
        "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bKlower\n"
        "Route: <sip:edge.example;lr>\n"
        "From: <sip:1001@voip.example>;tag=ours\n"
        "To: <sip:2002@voip.example>\n"
        "Call-ID: cancel-1\n"
        "CSeq: 20 INVITE\n\n");
    sipc_message_record* cancel = nullptr;
    ASSERT_EQ(sua_build_cancel(&cancel, invite, sua.listen_socket[0]), 0);
    const std::string text = format(cancel);
    EXPECT_EQ(sua_test::firstLine(text), "CANCEL sip:2002@voip.example SIP/2.0");
    // A CANCEL is matched to its INVITE by the top Via branch and the sequence number, so both
    // must be identical and only the method in CSeq changes. The lower Via is left out because a
    // CANCEL is a request of this hop alone.
    EXPECT_EQ(header(text, "CSeq"), "20 CANCEL");
    EXPECT_EQ(header(text, "Via"), "SIP/2.0/UDP 127.0.0.2:5060;branch=z9hG4bKinv");
    EXPECT_EQ(text.find("z9hG4bKlower"), std::string::npos);
    EXPECT_EQ(header(text, "Route"), "<sip:edge.example;lr>");
    EXPECT_EQ(header(text, "Call-ID"), "cancel-1");
    sipc_message_destroy(cancel);
    sipc_message_destroy(invite);
}

// Passing no dialog leaves the builder to choose the To tag itself; with a dialog the tag comes
// from its `local_tag`.
std::string answerTo(const std::string& request, int status,
                     const sipc_dialog_record* dialog = nullptr) {
    Locked lock;
    sipc_message_record* parsed = sua_test::parse(request);
    sipc_message_record* response = nullptr;
    EXPECT_EQ(_sua_build_response_default(&response, dialog, status, parsed), 0);
    // The failed check above does not stop the function, so a response that was not built gives an
    // empty text here instead of being formatted.
    std::string text = response != nullptr ? format(response) : "";
    sipc_message_destroy(response);
    sipc_message_destroy(parsed);
    return text;
}

// `extra` must be empty or end in a newline, since the last newline forms the blank line that
// closes the headers. To has no tag, so any tag seen in an answer was added by the builder.
std::string request(const char* method, const std::string& extra = "") {
    return std::string(method) + " sip:unit@127.0.0.2 SIP/2.0\n" +
           "Via: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bKr1\n"
           "From: <sip:peer@127.0.0.1>;tag=p1\n"
           "To: <sip:unit@127.0.0.2>\n"
           "Call-ID: answer-1\n"
           "CSeq: 3 " +
           method + "\n" + extra + "\n";
}

TEST_F(SuaBuilders, DefaultAnswersReasonsTagsAndEvent) {
    // The reason phrase depends on the method as well as the status: 481 reads differently for
    // NOTIFY and INFO. A status without a phrase, such as 299, gets a general one.
    const struct {
        const char* method;
        int status;
        const char* line;
    } rows[] = {
        {"NOTIFY", 481, "SIP/2.0 481 Subscription Does Not Exist"},
        {"INFO", 481, "SIP/2.0 481 Call Leg/Transaction Does Not Exist"},
        {"SUBSCRIBE", 202, "SIP/2.0 202 Accepted subscription"},
        {"INVITE", 101, "SIP/2.0 101 Dialog Establishement"},
        {"INVITE", 299, "SIP/2.0 299 Unknown code"},
        {"OPTIONS", 200, "SIP/2.0 200 OK"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(sua_test::firstLine(answerTo(request(row.method), row.status)), row.line);
    // 100 is the one answer here that keeps To as it came, because it does not create a dialog;
    // from 180 on a tag is added.
    EXPECT_EQ(header(answerTo(request("INVITE"), 100), "To"), "<sip:unit@127.0.0.2>");
    EXPECT_TRUE(std::regex_match(*header(answerTo(request("INVITE"), 180), "To"),
                                 std::regex("<sip:unit@127\\.0\\.0\\.2>;tag=[0-9]+")));
    // Zeroed, with the tag as its one field set. It lives on the stack and points at a literal, so
    // it must never go to `sipc_dialog_destroy`.
    sipc_dialog_record dialog{};
    dialog.local_tag = const_cast<char*>("mine");
    EXPECT_EQ(header(answerTo(request("INVITE"), 180, &dialog), "To"),
              "<sip:unit@127.0.0.2>;tag=mine");
    // Event is copied from the SUBSCRIBE, but its Expires is not. Without an Event the answer
    // falls back to `presence`.
    const std::string accepted = answerTo(request("SUBSCRIBE", "Event: reg\nExpires: 600\n"), 202);
    EXPECT_EQ(header(accepted, "Event"), "reg");
    EXPECT_EQ(header(accepted, "Expires"), std::nullopt);
    EXPECT_EQ(header(answerTo(request("SUBSCRIBE"), 202), "Event"), "presence");
    EXPECT_EQ(header(accepted, "User-Agent"), "sua/1.0");
}

TEST_F(SuaBuilders, DialogAnswerContactNamesTheTransportOfTheVia) {
    Locked lock;
    // The same INVITE is answered twice, with only the Via transport changed. UDP is the default
    // and is not written; TCP must appear in the Contact, or the peer would send its later
    // requests over UDP.
    for (const char* transport : {"UDP", "TCP"}) {
        sipc_message_record* invite = sua_test::parse(
            std::string("INVITE sip:unit@127.0.0.2 SIP/2.0\nVia: SIP/2.0/") + transport +
            " 127.0.0.1:5070;branch=z9hG4bKt\nRecord-Route: <sip:rr.example;lr>\n"
            "From: <sip:peer@127.0.0.1>;tag=p1\nTo: <sip:unit@127.0.0.2>\n"
            "Call-ID: t-1\nCSeq: 1 INVITE\n\n");
        sipc_message_record* answer = nullptr;
        ASSERT_EQ(_sua_build_response_default(&answer, nullptr, 200, invite), 0);
        // The answer is built from a parsed text and is never sent, so the test gives it a socket
        // itself before completing it.
        answer->out_socket = sua.listen_socket[0];
        ASSERT_EQ(complete_answer_that_establish_a_dialog(answer, invite), 0);
        const std::string text = format(answer);
        const std::string expected = "<sip:unit@127.0.0.2:" + port() +
                                     (std::string(transport) == "TCP" ? ";transport=TCP>" : ">");
        EXPECT_EQ(header(text, "Contact"), expected);
        // Record-Route is copied into the answer so that the caller can work out the route set of
        // the dialog.
        EXPECT_EQ(header(text, "Record-Route"), "<sip:rr.example;lr>");
        sipc_message_destroy(answer);
        sipc_message_destroy(invite);
    }
}

}  // namespace
