// Both components over real sockets: what a server can do must mean the same to either.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "core/number.h"
#include "platform/native.h"
#include "support/environment.h"
#include "support/loopback_server.h"
#include "support/sockets.h"
#include "support/test_world.h"
#include "transfer/curl_http_get.h"
#include "transfer/curl_internet_file.h"

namespace vlmr::transfer {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;
using test::Redirect;
using test::Response;
using Lines = std::vector<std::string>;
using Operation = test::MemoryFileSystem::Operation;

enum class Component { kInternetFile, kHttpGet };

/// What became of one fetch. The synchronous component tells no error text.
struct Fetched {
  bool ok = false;
  std::string error;
};

class HttpComponents : public testing::TestWithParam<Component> {
 protected:
  HttpComponents() {
    internet_file.OnCompletion([this] { events.push_back({.ok = true, .error = {}}); });
    internet_file.OnError(
        [this](const std::string& text) { events.push_back({.ok = false, .error = text}); });
  }

  bool IsAsynchronous() const { return GetParam() == Component::kInternetFile; }

  Fetched Fetch(const HttpRequest& request) {
    if (!IsAsynchronous()) return {.ok = http_get.Get(request), .error = {}};
    events.clear();
    Start(request);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (events.empty() && std::chrono::steady_clock::now() < deadline) {
      loop->Pump(1000ms);
      if (on_pump) on_pump();
    }
    EXPECT_EQ(events.size(), 1U);
    return events.empty() ? Fetched{} : events.front();
  }

  Fetched Fetch(const std::string& path) { return Fetch(RequestFor(server.Url(path))); }

  HttpRequest RequestFor(const std::string& url) const {
    HttpRequest request;
    request.url = url;
    request.local_file = local;
    return request;
  }

  void Start(const HttpRequest& request) {
    using Access = InternetFile::Access;
    internet_file.SetMaxBytes(request.max_bytes);
    internet_file.SetAccess(request.use_proxy ? Access::kProxy : Access::kDirect);
    internet_file.SetUrl(request.url);
    internet_file.SetLocalFile(request.local_file);
    internet_file.SetProxyName(request.proxy_name);
    internet_file.SetProxyPort(request.proxy_port);
    internet_file.SetProxyPassword(request.proxy_password);
    internet_file.SetProxyUser(request.proxy_user);
    internet_file.Start();
    internet_file.SetRemotePort(request.remote_port);
  }

  /// A failure with this text that leaves no file, whole or half, behind.
  void ExpectFailure(const Fetched& fetched, const std::string& text) {
    EXPECT_FALSE(fetched.ok);
    if (IsAsynchronous()) {
      EXPECT_EQ(fetched.error, text);
    }
    EXPECT_EQ(world.files.Files(), Lines{});
  }

  test::World world;
  std::unique_ptr<platform::EventLoop> loop = platform::MakeEventLoop();
  LoopbackServer server;
  std::string local = world.At(R"(\TempDownload\server.ini)");
  std::vector<Fetched> events;
  std::function<void()> on_pump;
  CurlInternetFile internet_file{world.runtime, *loop};
  CurlHttpGet http_get{world.runtime, world.loop, world.form};
};

INSTANTIATE_TEST_SUITE_P(Both, HttpComponents, testing::Values(Component::kInternetFile, Component::kHttpGet),
                         [](const auto& tested) {
                           return tested.param == Component::kInternetFile ? "InternetFile" : "HttpGet";
                         });

TEST_P(HttpComponents, ABodyIsStoredWholeAndTheMissingFoldersAreMade) {
  local = world.At(R"(\TempDownload\Product\a\b\f.zip)");
  const std::string body = std::string("bytes \0 \r\n", 10) + std::string(300'000, 'x');
  server.Answer({.pieces = {Response("200 OK", body)}});
  EXPECT_TRUE(Fetch("/au/f.zip").ok);
  EXPECT_EQ(world.files.ReadAll(local), body);
  EXPECT_EQ(world.files.Files(), (Lines{R"(\TempDownload\Product\a\b\f.zip)"}));
  EXPECT_EQ(server.RequestLines(), (Lines{"GET /au/f.zip HTTP/1.1"}));
  EXPECT_EQ(server.Field("Accept-Encoding"), "");
}

TEST_P(HttpComponents, AnEmptyBodyIsAnEmptyFile) {
  server.Answer({.pieces = {Response("200 OK", "")}});
  EXPECT_TRUE(Fetch("/").ok);
  EXPECT_EQ(world.files.FindFile(local), "server.ini");
  EXPECT_EQ(world.files.Length(local), 0);
}

TEST_P(HttpComponents, AnExistingFileIsReplacedBySuccessAndKeptByFailure) {
  world.files.Put(R"(\TempDownload\server.ini)", "old");
  server.Answer({.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort"}, .closes = true});
  EXPECT_FALSE(Fetch("/").ok);
  EXPECT_EQ(world.files.ReadAll(local), "old");
  server.Answer({.pieces = {Response("200 OK", "new")}});
  EXPECT_TRUE(Fetch("/").ok);
  EXPECT_EQ(world.files.ReadAll(local), "new");
}

TEST_P(HttpComponents, AnExistingFileOfAnotherCaseIsReplacedUnderItsSpelling) {
  world.files.Put(R"(\TempDownload\SERVER.INI)", "old");
  server.Answer({.pieces = {Response("200 OK", "new")}});
  EXPECT_TRUE(Fetch("/").ok);
  EXPECT_EQ(world.files.Files(), (Lines{R"(\TempDownload\SERVER.INI)"}));
  EXPECT_EQ(world.files.ReadAll(local), "new");
}

TEST_P(HttpComponents, OneConnectionServesAllTransfersFailedOnesIncluded) {
  for (const char* status : {"200 OK", "404 Not Found", "200 OK", "500 Oh", "200 OK"}) {
    server.Answer({.pieces = {Response(status, "body of " + std::string(status))}});
    EXPECT_EQ(Fetch("/").ok, std::string_view(status) == "200 OK");
  }
  EXPECT_EQ(server.Requests().size(), 5U);
  EXPECT_EQ(server.Connections(), 1);
}

TEST_P(HttpComponents, AConnectionThatTheServerClosedIsOpenedAnew) {
  for (int i = 0; i < 3; ++i) {
    server.Answer({.pieces = {Response("200 OK", "x")}, .closes = true});
    EXPECT_TRUE(Fetch("/").ok);
  }
  EXPECT_EQ(server.Connections(), 3);
}

TEST_P(HttpComponents, EveryStatusButTheTwoHundredsIsAFailureThatNamesIt) {
  for (const char* status : {"404 Not Found", "500 Internal Server Error", "403 Forbidden", "300 Choices",
                             "304 Same", "401 Who", "407 Who else", "302 Nowhere"}) {
    server.Answer(
        {.pieces = {Response(status, std::string_view(status).starts_with("304") ? "" : "error page")}});
    ExpectFailure(Fetch("/"), status);
  }
}

TEST_P(HttpComponents, ALongErrorPageIsNotReadToItsEnd) {
  server.Answer({.pieces = {Response("404 Not Found", std::string(4'000'000, 'x'))}});
  ExpectFailure(Fetch("/"), "404 Not Found");
}

TEST_P(HttpComponents, AShortBodyIsAFailure) {
  server.Answer({.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort"}, .closes = true});
  ExpectFailure(Fetch("/"), "18 transfer closed with 95 bytes remaining to read");
}

TEST_P(HttpComponents, AStatusThatBringsNoWholeFileIsAFailure) {
  server.Answer({.pieces = {Response("206 Partial Content", "half", "Content-Range: bytes 0-3/8\r\n")}});
  ExpectFailure(Fetch("/"), "206 Partial Content, refused: a part was not asked for");
  server.Answer({.pieces = {"HTTP/1.1 204 No Content\r\n\r\n"}});
  ExpectFailure(Fetch("/"), "204 No Content, refused: no file is sent");
}

TEST_P(HttpComponents, AHeaderThatBreaksOffIsAFailure) {
  server.Answer({.pieces = {"HTTP/1.1 200 OK\r\nContent-Le"}, .closes = true});
  ExpectFailure(Fetch("/"), "200 OK, refused: the header is cut off");
}

TEST_P(HttpComponents, ABodyOfTwoLengthsIsAFailure) {
  for (const char* lengths : {"Content-Length: 2\r\nContent-Length: 4",
                              "Content-Length: 4\r\nContent-Length: 2", "Content-Length: 2, 4"}) {
    server.Answer(
        {.pieces = {"HTTP/1.1 200 OK\r\n" + std::string(lengths) + "\r\n\r\nbody"}, .closes = true});
    ExpectFailure(Fetch("/"), "200 OK, refused: the length is not told, or told in two ways");
  }
}

TEST_P(HttpComponents, ACompressedBodyThatNobodyAskedForIsAFailure) {
  server.Answer({.pieces = {Response("200 OK", "\x1f\x8b", "Content-Encoding: gzip\r\n")}});
  ExpectFailure(Fetch("/"), "200 OK, refused: the body is compressed by gzip, which was not asked for");
}

TEST_P(HttpComponents, BytesBehindABodyDoNotSpoilTheNextTransfer) {
  const std::string body(2'000'000, 'x');
  server.Answer({.pieces = {Response("200 OK", body), "more than it said"}});
  EXPECT_TRUE(Fetch("/first").ok);
  // The first of them goes to a connection that is given up.
  for (int i = 0; i < 2; ++i) server.Answer({.pieces = {Response("200 OK", "second")}});
  EXPECT_TRUE(Fetch("/second").ok);
  EXPECT_EQ(world.files.ReadAll(local), "second");
  EXPECT_EQ(server.Connections(), 2);
}

TEST_P(HttpComponents, ABodyWithoutALengthEndsWithItsConnection) {
  server.Answer({.pieces = {"HTTP/1.0 200 OK\r\n\r\nbo", "dy"}, .closes = true});
  EXPECT_TRUE(Fetch("/").ok);
  EXPECT_EQ(world.files.ReadAll(local), "body");
}

TEST_P(HttpComponents, ChunksArePutTogetherAndABrokenOneIsAFailure) {
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  server.Answer({.pieces = {head, "2\r\nbo\r\n", "2\r\ndy\r\n0\r\nTrailer: HTTP/1.1 404\r\n\r\n"}});
  EXPECT_TRUE(Fetch("/").ok);
  EXPECT_EQ(world.files.ReadAll(local), "body");
  world.files.Remove(R"(\TempDownload\server.ini)");
  server.Answer({.pieces = {head, "2\r\nbo\r\n", "zz\r\ndy\r\n"}, .closes = true});
  EXPECT_FALSE(Fetch("/").ok);
  server.Answer({.pieces = {head, "2\r\nbo\r\n"}, .closes = true});
  EXPECT_FALSE(Fetch("/").ok);
  EXPECT_EQ(world.files.Files(), Lines{});
}

TEST_P(HttpComponents, AConnectionThatIsResetIsAFailureThatNamesTheSocketError) {
  if (!test::CanReset()) GTEST_SKIP() << "no connection is reset here";
  server.Answer({.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort"}, .resets = true});
  ExpectFailure(Fetch("/"), "104 Connection reset by peer");
}

TEST_P(HttpComponents, NoAnswerAtAllIsAFailure) {
  server.Answer({.pieces = {}, .closes = true});
  ExpectFailure(Fetch("/"), "52 Empty reply from server");
}

TEST_P(HttpComponents, ARefusedConnectionIsAFailureThatNamesTheSocketError) {
  std::optional<LoopbackServer> gone(std::in_place);
  const std::string url = gone->Url("/server.ini");
  gone.reset();
  ExpectFailure(Fetch(RequestFor(url)),
                core::IntegerText(test::RefusedConnectionNumber()) + " Connection refused");
}

TEST_P(HttpComponents, WhatIsNotHttpIsAFailure) {
  server.Answer({.pieces = {"220 ftp.example ready\r\n"}, .closes = true});
  EXPECT_FALSE(Fetch("/").ok);
  EXPECT_EQ(world.files.Files(), Lines{});
}

TEST_P(HttpComponents, AUrlOfAnotherSchemeIsRefusedWithoutAnyContact) {
  ExpectFailure(Fetch(RequestFor("ftp://127.0.0.1/server.ini")), "1 Unsupported protocol");
  ExpectFailure(Fetch(RequestFor("file:///etc/hostname")), "3 URL using bad/illegal format or missing URL");
  ExpectFailure(Fetch(RequestFor("127.0.0.1/server.ini")), "3 URL using bad/illegal format or missing URL");
}

TEST_P(HttpComponents, UpToFiveRedirectsAreFollowedOverOneConnection) {
  for (const char* status : {"301 Moved", "302 Found", "303 Other", "307 Temporary", "308 Permanent"}) {
    server.Answer({.pieces = {Redirect(status, "next")}});
  }
  server.Answer({.pieces = {Response("200 OK", "found")}});
  EXPECT_TRUE(Fetch("/au/first").ok);
  EXPECT_EQ(world.files.ReadAll(local), "found");
  EXPECT_EQ(server.RequestLines().back(), "GET /au/next HTTP/1.1");
  EXPECT_EQ(server.Requests().size(), 6U);
  EXPECT_EQ(server.Connections(), 1);
}

TEST_P(HttpComponents, ASixthRedirectIsAFailure) {
  for (int i = 0; i < 6; ++i) server.Answer({.pieces = {Redirect("302 Found", server.Url("/loop"))}});
  ExpectFailure(Fetch("/loop"), "302 Found, refused: more than 5 redirects");
  EXPECT_EQ(server.Requests().size(), 6U);
}

TEST_P(HttpComponents, TheNextTransferMayFollowFiveRedirectsAgain) {
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 5; ++i) server.Answer({.pieces = {Redirect("302 Found", "/x")}});
    server.Answer({.pieces = {Response("200 OK", "found")}});
    EXPECT_TRUE(Fetch("/").ok);
  }
}

TEST_P(HttpComponents, ARedirectThatLeavesHttpIsRefused) {
  for (const char* location : {"ftp://127.0.0.1/x", "file:///etc/hostname", "gopher://127.0.0.1/"}) {
    server.Answer({.pieces = {Redirect("302 Found", location)}});
    ExpectFailure(Fetch("/"), "302 Found, refused: leads to no http or https address");
  }
  EXPECT_EQ(server.Requests().size(), 3U);
}

TEST_P(HttpComponents, ARedirectWithoutAnAddressIsAFailure) {
  server.Answer({.pieces = {Response("302 Found", "")}});
  ExpectFailure(Fetch("/"), "302 Found");
}

TEST_P(HttpComponents, TheFragmentOfARedirectIsNotSent) {
  server.Answer({.pieces = {Redirect("302 Found", "/a?b#c")}});
  server.Answer({.pieces = {Response("200 OK", "")}});
  EXPECT_TRUE(Fetch("/").ok);
  EXPECT_EQ(server.RequestLines().back(), "GET /a?b HTTP/1.1");
}

TEST_P(HttpComponents, AHeaderOfMoreThan256KiBIsRefused) {
  std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n";
  for (int i = 0; i < 300; ++i) head += "X-Padding: " + std::string(1000, 'x') + "\r\n";
  server.Answer({.pieces = {head + "\r\n"}});
  ExpectFailure(Fetch("/"), "23 Header too large");
}

TEST_P(HttpComponents, InterimAnswersAreNoAnswer) {
  std::string interim;
  for (int i = 0; i < 100; ++i) interim += "HTTP/1.1 100 Continue\r\n\r\n";
  server.Answer({.pieces = {interim, Response("200 OK", "body")}});
  EXPECT_TRUE(Fetch("/").ok);
  EXPECT_EQ(world.files.ReadAll(local), "body");
}

TEST_P(HttpComponents, ABodyOverTheGivenLengthIsRefusedWhetherAnnouncedOrNot) {
  HttpRequest request = RequestFor(server.Url("/server.ini"));
  request.max_bytes = 1000;
  server.Answer({.pieces = {Response("200 OK", std::string(1000, 'x'))}});
  EXPECT_TRUE(Fetch(request).ok);
  world.files.Remove(R"(\TempDownload\server.ini)");
  server.Answer({.pieces = {Response("200 OK", std::string(1001, 'x'))}});
  ExpectFailure(Fetch(request), "63 Maximum file size exceeded");
  server.Answer({.pieces = {"HTTP/1.1 200 OK\r\n\r\n", std::string(1001, 'x')}, .closes = true});
  ExpectFailure(Fetch(request), "63 Maximum file size exceeded");
}

TEST_P(HttpComponents, AnUnwritableTargetIsAFailureThatNamesTheFileError) {
  world.files.PutFolder(R"(\TempDownload\server.ini)");
  server.Answer({.pieces = {Response("200 OK", "body")}});
  ExpectFailure(Fetch("/"), "75 Path/File access error");
}

TEST_P(HttpComponents, AFullDiskIsAFailureAndTheTemporaryFileGoes) {
  world.files.Fail(Operation::kWrite, "server.ini", 61);
  server.Answer({.pieces = {Response("200 OK", std::string(1'000'000, 'x'))}});
  ExpectFailure(Fetch("/"), "61 Disk full");
  server.Answer({.pieces = {Response("200 OK", "small")}});
  ExpectFailure(Fetch("/"), "61 Disk full");
  world.files.FailNothing();
  world.files.Fail(Operation::kCommit, "server.ini", 70);
  server.Answer({.pieces = {Response("200 OK", "body")}});
  ExpectFailure(Fetch("/"), "70 Permission denied");
}

TEST_P(HttpComponents, TheRemotePortCountsWhereTheUrlNamesNone) {
  HttpRequest request = RequestFor("http://127.0.0.1/server.ini");
  request.remote_port = server.Port();
  server.Answer({.pieces = {Response("200 OK", "")}});
  EXPECT_TRUE(Fetch(request).ok);
  request = RequestFor(server.Url("/server.ini"));
  request.remote_port = 9;
  server.Answer({.pieces = {Response("200 OK", "")}});
  EXPECT_TRUE(Fetch(request).ok);
}

TEST_P(HttpComponents, OnlyBlanksControlAndNonAsciiBytesAreEncodedOnTheWire) {
  server.Answer({.pieces = {Response("200 OK", "")}});
  EXPECT_TRUE(Fetch("/a b/lpt$vpn.101/../caf\xC3\xA9#x?y\t&'(z)").ok);
  EXPECT_EQ(server.RequestLines(), (Lines{"GET /a%20b/lpt$vpn.101/../caf%C3%A9#x?y%09&'(z) HTTP/1.1"}));
}

TEST_P(HttpComponents, AProxyIsAskedForTheAbsoluteUrlWithItsPortUnlessThatIs80) {
  HttpRequest request = RequestFor("http://service.example/au/server.ini");
  request.use_proxy = true;
  request.proxy_name = "127.0.0.1";
  request.proxy_port = server.Port();
  for (const std::int16_t port : {std::int16_t{80}, std::int16_t{8081}}) {
    request.remote_port = port;
    server.Answer({.pieces = {Response("200 OK", "by the proxy")}});
    EXPECT_TRUE(Fetch(request).ok);
  }
  EXPECT_EQ(server.RequestLines(), (Lines{"GET http://service.example/au/server.ini HTTP/1.1",
                                          "GET http://service.example:8081/au/server.ini HTTP/1.1"}));
  EXPECT_EQ(server.Field("Host"), "service.example:8081");
  EXPECT_EQ(server.Field("Proxy-Authorization"), "");
  EXPECT_EQ(world.files.ReadAll(local), "by the proxy");
  EXPECT_EQ(server.Connections(), 1);
}

TEST_P(HttpComponents, AProxyUserIsSentAsBasicAuthorisation) {
  HttpRequest request = RequestFor("http://service.example/server.ini");
  request.use_proxy = true;
  request.proxy_name = "127.0.0.1";
  request.proxy_port = server.Port();
  request.proxy_user = "operator";
  request.proxy_password = "pass:word";
  server.Answer({.pieces = {Response("200 OK", "")}});
  EXPECT_TRUE(Fetch(request).ok);
  EXPECT_EQ(server.Field("Proxy-Authorization"), "Basic b3BlcmF0b3I6cGFzczp3b3Jk");
  server.Answer(
      {.pieces = {Response("407 Proxy Authentication Required", "", "Proxy-Authenticate: Basic\r\n")}});
  EXPECT_FALSE(Fetch(request).ok);
}

TEST_P(HttpComponents, ThroughAProxyHttpsIsTunnelledAndARefusedTunnelNamesItsStatus) {
  HttpRequest request = RequestFor("https://service.example/server.ini");
  request.remote_port = 80;
  request.use_proxy = true;
  request.proxy_name = "127.0.0.1";
  request.proxy_port = server.Port();
  server.Answer({.pieces = {Response("403 Not Through Me", "")}, .closes = true});
  ExpectFailure(Fetch(request), "403 Not Through Me");
  EXPECT_EQ(server.RequestLines(), (Lines{"CONNECT service.example:443 HTTP/1.1"}));
}

TEST_P(HttpComponents, ProxyModeWithoutAProxyNameTransfersDirectly) {
  HttpRequest request = RequestFor(server.Url("/server.ini"));
  request.use_proxy = true;
  request.proxy_user = "operator";
  server.Answer({.pieces = {Response("200 OK", "")}});
  EXPECT_TRUE(Fetch(request).ok);
  EXPECT_EQ(server.RequestLines(), (Lines{"GET /server.ini HTTP/1.1"}));
  EXPECT_EQ(server.Field("Proxy-Authorization"), "");
}

TEST_P(HttpComponents, TheEnvironmentsProxiesAreIgnored) {
  for (const char* name : {"http_proxy", "all_proxy", "ALL_PROXY"})
    test::SetVariable(name, "http://127.0.0.1:9");
  server.Answer({.pieces = {Response("200 OK", "")}});
  EXPECT_TRUE(Fetch("/").ok);
  test::SetVariable("no_proxy", "*");
  HttpRequest request = RequestFor("http://service.example/");
  request.use_proxy = true;
  request.proxy_name = "127.0.0.1";
  request.proxy_port = server.Port();
  server.Answer({.pieces = {Response("200 OK", "")}});
  EXPECT_TRUE(Fetch(request).ok);
  for (const char* name : {"http_proxy", "all_proxy", "ALL_PROXY", "no_proxy"}) test::UnsetVariable(name);
}

TEST_P(HttpComponents, AServerThatIsSilentForAMinuteIsGivenUp) {
  struct HastyForm : test::FakeForm {
    explicit HastyForm(test::FakeClock& moved) : clock(moved) {}
    void SetProgress(std::int64_t, std::int64_t) override { clock.Advance(25s); }
    test::FakeClock& clock;
  } form(world.clock);
  CurlHttpGet hasty(world.runtime, world.loop, form);
  server.Answer({.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf"}});
  const HttpRequest request = RequestFor(server.Url("/"));
  if (IsAsynchronous()) {
    on_pump = [this] { world.clock.Advance(25s); };
    ExpectFailure(Fetch(request), "28 Nothing received for 60 seconds");
  } else {
    EXPECT_FALSE(hasty.Get(request));
    EXPECT_EQ(world.files.Files(), Lines{});
  }
}

}  // namespace
}  // namespace vlmr::transfer
