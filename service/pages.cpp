/*
 * Builds the service's HTML pages as strings. Each public function escapes its text into a body
 * and passes it to layout. layout adds the shared style and label and, when a script is given, the
 * shared helpers inside a script tag carrying a fresh random nonce, which is returned next to the
 * HTML. The scripts drive passkeys in the browser: they fetch options from the JSON routes, decode
 * the base64url fields, call the credentials API and post the result back. Any error is shown in
 * the status paragraph.
 */
#include "service/pages.h"

#include "service/encoding.h"

namespace qz::service::pages {
namespace {

// Inlined into every page's head.
const char* const kStyle = R"(body{margin:0;background:#f4f6f8;color:#1c2430;font-family:-apple-system,BlinkMacSystemFont,"Segoe UI",sans-serif;padding:64px 16px}
main{max-width:520px;margin:0 auto;background:#fff;border-radius:22px;padding:32px}
.eyebrow{font-size:12px;font-weight:700;letter-spacing:.12em;text-transform:uppercase;color:#0f7b6c}
h1{color:#0b1f3a;font-size:24px}p{line-height:1.6;color:#5c6b7e}
.actions{display:flex;gap:12px;margin-top:24px}
button,.button{font:inherit;border:0;border-radius:10px;padding:10px 18px;cursor:pointer;text-decoration:none}
.primary{background:#0f7b6c;color:#fff}.secondary{background:#e6eaef;color:#1c2430}
#status{color:#b42318;min-height:1.6em})";

// base64url <-> ArrayBuffer and a JSON POST that turns {"error"} into an exception.
const char* const kScriptHelpers = R"(
const enc = buf => btoa(String.fromCharCode(...new Uint8Array(buf))).replace(/\+/g,'-').replace(/\//g,'_').replace(/=+$/,'');
const dec = s => Uint8Array.from(atob(s.replace(/-/g,'+').replace(/_/g,'/') + '==='.slice((s.length + 3) % 4)), c => c.charCodeAt(0)).buffer;
const say = text => { document.getElementById('status').textContent = text; };
async function post(path, body) {
  const r = await fetch(path, {method: 'POST', headers: {'content-type': 'application/json'}, body: JSON.stringify(body)});
  const j = await r.json().catch(() => ({}));
  if (!r.ok) throw new Error(j.error || ('Request failed (' + r.status + ')'));
  return j;
}
)";

// 16 random bytes give a 22-character nonce. Every call makes a new one, so two renders of the
// same page differ.
Page layout(const QString& title, const QString& body, const QString& script = {}) {
    Page page;
    page.nonce = base64url(randomBytes(16));
    // Only the title is escaped here. body and script are inserted as given, so each caller
    // escapes its own text before building them.
    page.html = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                "content=\"width=device-width,initial-scale=1\"><title>" + htmlEscape(title) +
                "</title><style>" + kStyle + "</style></head><body><main><div class=\"eyebrow\">Orvanta</div>" + body;
    // Pages without a script, such as message, get neither a script tag nor the helpers.
    if (!script.isEmpty())
        page.html += "<script nonce=\"" + page.nonce + "\">" + kScriptHelpers + script + "</script>";
    page.html += "</main></body></html>";
    return page;
}

// The "Sign in with a passkey" button: request options with `optionsBody`, ask the
// authenticator, verify, and go where the service says.
QString signInScript(const QString& optionsBody) {
    // optionsBody is spliced into the JavaScript as an expression, so it must be valid script
    // text; both callers pass fixed object literals. allowCredentials is empty, so the browser may
    // offer any passkey it has for the rpId. The flow value returned by options is sent back with
    // the verify request, and the page then follows done.redirect.
    return R"(
document.getElementById('signin').addEventListener('click', async () => {
  say('');
  try {
    const o = await post('/api/passkey/login/options', )" + optionsBody + R"();
    const cred = await navigator.credentials.get({publicKey: {challenge: dec(o.challenge), rpId: o.rpId,
      userVerification: o.userVerification, timeout: o.timeout, allowCredentials: []}});
    const r = cred.response;
    const done = await post('/api/passkey/login/verify', {flow: o.flow, credential: {id: cred.id, rawId: enc(cred.rawId),
      type: cred.type, response: {clientDataJSON: enc(r.clientDataJSON), authenticatorData: enc(r.authenticatorData),
      signature: enc(r.signature), userHandle: r.userHandle ? enc(r.userHandle) : null}}});
    location.href = done.redirect;
  } catch (e) { say(e.message || String(e)); }
});
)";
}

}  // namespace

// rawQuery is escaped into the Deny link, so the deny route receives the same parameters. The
// sign-in script sends the page's own query, without its leading '?', as authorize. An empty
// device reads "this computer".
Page authorize(const QString& appName, const QString& device, const QString& rawQuery) {
    const QString body =
        "<h1>Sign in to " + htmlEscape(appName) + "</h1><p><b>" + htmlEscape(appName) + "</b> on <b>" +
        htmlEscape(device.isEmpty() ? QString("this computer") : device) +
        "</b> wants to use your Orvanta account. You sign in with a passkey; there is no password.</p>"
        "<div class=\"actions\"><button id=\"signin\" class=\"primary\">Sign in with a passkey</button>"
        "<a class=\"button secondary\" href=\"/app/deny?" + htmlEscape(rawQuery) + "\">Deny</a></div>"
        "<p id=\"status\" role=\"status\"></p>";
    return layout("Sign in", body, signInScript("{authorize: location.search.slice(1)}"));
}

Page enrol(const QString& userName) {
    const QString body =
        "<h1>Register a passkey</h1><p>This link sets up a passkey for <b>" + htmlEscape(userName) +
        "</b>. Your browser will ask for Touch ID, Windows Hello, your phone or a security key. "
        "There is no password.</p><div class=\"actions\"><button id=\"register\" class=\"primary\">Register a passkey"
        "</button></div><p id=\"status\" role=\"status\"></p>";
    // The enrolment token is read from the page's own URL in the browser, matching the
    // /app/enrol?token= link the admin command prints. The same token goes with both the options
    // and the verify request. On success, the page's content is replaced by a confirmation.
    const QString script = R"(
document.getElementById('register').addEventListener('click', async () => {
  say('');
  try {
    const enrolToken = new URLSearchParams(location.search).get('token') || '';
    const o = await post('/api/passkey/register/options', {enrolToken});
    const cred = await navigator.credentials.create({publicKey: {challenge: dec(o.challenge), rp: o.rp,
      user: {id: dec(o.user.id), name: o.user.name, displayName: o.user.displayName},
      pubKeyCredParams: o.pubKeyCredParams, attestation: o.attestation, timeout: o.timeout,
      authenticatorSelection: o.authenticatorSelection,
      excludeCredentials: (o.excludeCredentials || []).map(c => ({type: c.type, id: dec(c.id)}))}});
    await post('/api/passkey/register/verify', {enrolToken, credential: {id: cred.id, rawId: enc(cred.rawId),
      type: cred.type, response: {clientDataJSON: enc(cred.response.clientDataJSON),
      attestationObject: enc(cred.response.attestationObject)}}});
    document.querySelector('main').innerHTML = '<div class="eyebrow">Orvanta</div><h1>Your passkey is ready.</h1>' +
      '<p>Sign in from the app with "Sign in with a passkey…". This page can be closed.</p>';
  } catch (e) { say(e.message || String(e)); }
});
)";
    return layout("Register a passkey", body, script);
}

// Both heading and text are escaped, so this page can show only plain text.
Page message(const QString& heading, const QString& text) {
    return layout(heading, "<h1>" + htmlEscape(heading) + "</h1><p>" + htmlEscape(text) + "</p>");
}

// Signing in from this page sends {account: true} instead of an authorize query.
Page home() {
    const QString body =
        "<h1>Your Orvanta account</h1><p>This service signs QZ Rare users in with passkeys, keeps their "
        "end-to-end encrypted settings and relays bot calls to their windows. Your administrator adds accounts "
        "and sends enrolment links.</p><div class=\"actions\"><button id=\"signin\" class=\"primary\">Sign in "
        "with a passkey</button></div><p id=\"status\" role=\"status\"></p>";
    return layout("Orvanta account", body, signInScript("{account: true}"));
}

Page account(const QString& displayName, const QString& name, bool syncSetUp) {
    const QString sync = syncSetUp
        ? QString("Encrypted sync is set up. If you forgot your sync passphrase, reset it: the encrypted settings "
                  "kept here are deleted and each computer asks for a new passphrase. Nothing on your computers is lost.")
        : QString("Encrypted sync is not set up. Choose a sync passphrase in the app's account panel.");
    QString body = "<h1>Signed in as " + htmlEscape(displayName) + "</h1><p>Account name: <b>" + htmlEscape(name) +
                   "</b></p><p>" + htmlEscape(sync) + "</p><div class=\"actions\">";
    // The reset button exists only when sync is set up; the script checks for it before wiring its
    // click.
    if (syncSetUp) body += "<button id=\"reset\" class=\"primary\">Reset encrypted sync</button>";
    body += "<button id=\"signout\" class=\"secondary\">Sign out</button></div><p id=\"status\" role=\"status\"></p>";
    // Both actions reload the page after a successful post. Reset first asks the user to confirm.
    const QString script = R"(
const reset = document.getElementById('reset');
if (reset) reset.addEventListener('click', async () => {
  if (!confirm('Reset encrypted sync? Each computer will ask for a new sync passphrase.')) return;
  try { await post('/account/reset-sync', {}); location.reload(); } catch (e) { say(e.message || String(e)); }
});
document.getElementById('signout').addEventListener('click', async () => {
  try { await post('/account/sign-out', {}); location.reload(); } catch (e) { say(e.message || String(e)); }
});
)";
    return layout("Orvanta account", body, script);
}

}  // namespace qz::service::pages
