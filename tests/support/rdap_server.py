#!/usr/bin/env python3
"""A small RDAP server on 127.0.0.1 for the abuse-contact tests.

Prints its port on the first line of standard output, then serves until it
is killed. Each address the tests ask for has its own behaviour: nested
abuse entities, no abuse entity, a redirect to a second path, 404, 429 with
Retry-After (in seconds, or as a date), a slow answer, an answer that is not RDAP. Every request is
appended to the file named by the first argument, one path a line, so a test
can tell what was asked.
"""
import email.utils
import json
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOG = sys.argv[1]


def vcard(email):
    return ["vcard", [["version", {}, "text", "4.0"], ["fn", {}, "text", "Abuse desk"],
                      ["email", {"type": "work"}, "text", email]]]


def network(name, handle, entities):
    return {"objectClassName": "ip network", "handle": handle, "name": name, "entities": entities}


ANSWERS = {
    # The abuse entity two levels down, under the registrant, as RIPE nests it.
    "81.2.69.142": network("AA-NET", "81.2.64.0 - 81.2.127.255", [
        {"objectClassName": "entity", "roles": ["registrant"], "handle": "ORG-AA1",
         "vcardArray": vcard("noc@aa.example"),
         "entities": [{"objectClassName": "entity", "roles": ["technical"], "handle": "TECH1",
                       "entities": [{"objectClassName": "entity", "roles": ["abuse"], "handle": "ABUSE1",
                                     "vcardArray": vcard("abuse@aa.example")}]}]}]),
    "2a00:1450:4001::1": network("GOOGLE-V6", "2a00:1450::/32", [
        {"objectClassName": "entity", "roles": ["abuse"], "vcardArray": vcard("network-abuse@google.example")}]),
    # An abuse entity whose e-mail is no address is not taken.
    "5.5.5.5": network("ODD-NET", "ODD", [
        {"objectClassName": "entity", "roles": ["abuse"], "vcardArray": vcard("abuse@example.net\r\nBcc: x@y.z")}]),
    "6.6.6.6": network("NO-ABUSE", "NA-1", [
        {"objectClassName": "entity", "roles": ["registrant"], "vcardArray": vcard("owner@na.example")}]),
}


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send_json(self, status, body, headers=()):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/rdap+json")
        self.send_header("Content-Length", str(len(data)))
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        with open(LOG, "a") as log:
            log.write(self.path + "\n")
        path = self.path
        if path.startswith("/ip/"):
            address = path[len("/ip/"):]
            if address == "81.2.69.142":   # the bootstrap service sends it on
                self.send_response(302)
                self.send_header("Location", "/registry/ip/81.2.69.142")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if address == "9.9.9.9":
                self.send_json(429, {"errorCode": 429, "title": "Too Many Requests"}, [("Retry-After", "120")])
                return
            if address == "9.9.9.10":   # Retry-After as an HTTP date, an hour ahead
                when = email.utils.formatdate(time.time() + 3600, usegmt=True)
                self.send_json(429, {"errorCode": 429, "title": "Too Many Requests"}, [("Retry-After", when)])
                return
            if address == "4.4.4.4":
                time.sleep(3)
                self.send_json(200, ANSWERS["6.6.6.6"])
                return
            if address == "7.7.7.7":
                self.send_json(200, {"objectClassName": "domain", "ldhName": "example.net"})
                return
            if address == "3.3.3.3":   # a redirect to somewhere not this machine over http
                self.send_response(301)
                self.send_header("Location", "http://rdap.example.net/ip/3.3.3.3")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if address in ANSWERS:
                self.send_json(200, ANSWERS[address])
                return
            self.send_json(404, {"errorCode": 404, "title": "Not Found"})
            return
        if path == "/registry/ip/81.2.69.142":
            self.send_json(200, ANSWERS["81.2.69.142"])
            return
        self.send_json(404, {"errorCode": 404})


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
