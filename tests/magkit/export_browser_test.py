#!/usr/bin/env python3
"""magkit export's pages in a real browser: Debian's Chromium, headless, driven over its
DevTools pipe. The index and an article page load with no console error and no failed load,
every image decodes, every link leads to a file (and a place in it), and the article's text is
in the page as text. A page with a missing picture must fail the same checks, so they cannot
pass by seeing nothing.

usage: export_browser_test.py MAGKIT ISSUE_DIR
"""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

SKIP = 77
TIMEOUT_S = 60


class Browser:
    """One headless Chromium with a fresh profile, spoken to as the DevTools protocol over
    file descriptors 3 (commands in) and 4 (replies and events out), NUL-terminated JSON."""

    def __init__(self, exe, profile):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        def fds():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        self.proc = subprocess.Popen(
            [exe, "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--no-first-run", "--user-data-dir=" + profile,
             "--remote-debugging-pipe", "about:blank"],
            pass_fds=(3, 4), preexec_fn=fds, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        targets = self.call("Target.getTargets")["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=page["targetId"], flatten=True)["sessionId"]
        for domain in ("Page", "Runtime", "Log", "Network"):
            self.call(domain + ".enable", session=True)

    def _read(self):
        deadline = time.monotonic() + TIMEOUT_S
        while b"\0" not in self.buffer:
            if time.monotonic() > deadline:
                raise TimeoutError("the browser did not answer")
            chunk = os.read(self.from_browser, 65536)
            if not chunk:
                raise EOFError("the browser went away")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, session=False, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            reply = self._read()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply["result"]
            self.events.append(reply)

    def wait_for(self, method):
        for i, event in enumerate(self.events):
            if event.get("method") == method:
                del self.events[: i + 1]
                return
        while True:
            event = self._read()
            if event.get("method") == method:
                return
            self.events.append(event)

    def open(self, url):
        """Loads url; returns the problems the page reported while loading."""
        self.events = []
        self.call("Page.navigate", session=True, url=url)
        self.wait_for("Page.loadEventFired")
        problems = []
        for e in self.events:
            method, p = e.get("method"), e.get("params", {})
            if method == "Runtime.consoleAPICalled" and p.get("type") in ("error", "assert"):
                problems.append("console: " + json.dumps(p.get("args")))
            elif method == "Runtime.exceptionThrown":
                problems.append("exception: " + json.dumps(p.get("exceptionDetails")))
            elif method == "Log.entryAdded" and p["entry"]["level"] == "error":
                problems.append("console: " + p["entry"]["text"] + " " + p["entry"].get("url", ""))
            elif method == "Network.loadingFailed":
                problems.append("failed load: " + p.get("errorText", ""))
        return problems

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", session=True, expression=expression, returnByValue=True)
        return result["result"]["value"]

    def close(self):
        try:
            self.call("Browser.close")
        except (EOFError, RuntimeError, OSError):
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


# What the page holds, asked of the page itself once it has loaded.
PAGE_FACTS = """JSON.stringify({
  images: [...document.images].map(i => ({src: i.src, ok: i.complete && i.naturalWidth > 0})),
  links: [...document.querySelectorAll('a[href], area[href]')].map(a => a.href),
  text: [...document.querySelectorAll('pre')].map(p => p.innerText).join('')
})"""


def page_problems(browser, path):
    problems = browser.open(path.as_uri())
    facts = json.loads(browser.evaluate(PAGE_FACTS))
    for image in facts["images"]:
        if not image["ok"]:
            problems.append("image does not load: " + image["src"])
    for link in facts["links"]:
        url = urllib.parse.urlparse(link)
        if url.scheme != "file":
            problems.append("link leaves the folder: " + link)
            continue
        target = pathlib.Path(urllib.parse.unquote(url.path))
        if not target.is_file():
            problems.append("link to nothing: " + link)
        elif url.fragment and f'id="{url.fragment}"' not in target.read_text(encoding="utf-8"):
            problems.append("link to no place: " + link)
    if not facts["images"]:
        problems.append("no images")
    return problems, facts


def decoded_article(path):
    """The article as the reader decodes it: stored bytes less 5Ah, code page 437, 47 a line."""
    data = bytes((b - 0x5A) % 256 for b in path.read_bytes())
    lines = [data[i:i + 47].decode("cp437").rstrip(" ") for i in range(0, len(data), 47)]
    return "".join(line + "\n" for line in lines)


def main():
    magkit, issue = sys.argv[1], pathlib.Path(sys.argv[2])
    chromium = shutil.which("chromium")
    if chromium is None:
        print("chromium is not installed (scripts/deps.sh installs it)")
        return SKIP
    failures = []
    with tempfile.TemporaryDirectory(prefix="magkit-browser-") as tmp:
        out = pathlib.Path(tmp) / "export"
        subprocess.run([magkit, "export", "--quiet", str(issue), str(out)], check=True)
        # The control: a page whose picture is missing.
        broken = pathlib.Path(tmp) / "broken.html"
        broken.write_text('<!DOCTYPE html><html lang="de"><head><meta charset="utf-8"><title>x</title></head>'
                          '<body><img src="missing.png" alt="x"></body></html>', encoding="utf-8")
        browser = Browser(chromium, str(pathlib.Path(tmp) / "profile"))
        try:
            problems, _ = page_problems(browser, broken)
            if not any("missing.png" in p for p in problems):
                failures.append("the checks do not see a missing picture: " + repr(problems))

            problems, facts = page_problems(browser, out / "index.html")
            failures += ["index.html: " + p for p in problems]
            if len(facts["links"]) < 50:
                failures.append(f"index.html: only {len(facts['links'])} links")

            article = out / "articles" / "a.html"
            problems, facts = page_problems(browser, article)
            failures += ["articles/a.html: " + p for p in problems]
            expected = decoded_article(next(p for p in issue.iterdir() if p.name.lower() == "spra.pac"))
            if facts["text"] != expected:
                failures.append("articles/a.html: the text differs from the article:\n" + facts["text"][:400])
        finally:
            browser.close()
    for f in failures:
        print("FAIL " + f)
    print("ok" if not failures else f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
