// The two sign-in walks in headless Chromium against quorvi-sandbox: VK's page hands the browser
// to the relay page, which must open Quorvi's address with the fragment; Last.fm's page calls
// Quorvi back with a token. Opening an application address does nothing visible in a headless
// browser, so the test watches the requested navigations over the DevTools protocol.
// Usage: node signin.test.mjs <path to quorvi-sandbox> [<path to chromium>]
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

const sandboxPath = process.argv[2];
const chromiumPath = process.argv[3] ?? '/usr/bin/chromium';
// The sandbox stands in for the demo: its pages open the demo's scheme.
const APP = 'com.zandel.quorvi.sandbox://';
// The demo variant's keys, which quorvi-sandbox accepts.
const VK_APP_ID = '4242';
const LASTFM_API_KEY = 'sandbox-lastfm-api-key';

let sandbox;
let base;
let browser;

async function startSandbox() {
    assert.ok(sandboxPath, 'usage: node signin.test.mjs <quorvi-sandbox> [<chromium>]');
    const child = spawn(sandboxPath, ['--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    const lines = createInterface({ input: child.stdout });
    const exited = once(child, 'exit').then(([code]) => {
        throw new Error(`quorvi-sandbox exited with ${code} before listening`);
    });
    const listening = (async () => {
        for await (const line of lines) {
            const found = line.match(/listening on (http:\/\/127\.0\.0\.1:\d+)/);
            if (found) return found[1];
        }
        throw new Error('quorvi-sandbox said nothing');
    })();
    base = await Promise.race([listening, exited]);
    return child;
}

// Opens `address` in a fresh page and reports the first application address the browser is
// asked to open (or null within `waitMs`), every page address the frame committed, and the text
// of the page's status line.
async function walk(address, { waitMs = 10000 } = {}) {
    const page = await browser.newPage();
    const committed = [];
    page.on('framenavigated', (frame) => {
        if (frame === page.mainFrame()) committed.push(frame.url());
    });
    let resolveApp;
    const appAddress = new Promise((resolve) => (resolveApp = resolve));
    const devtools = await page.context().newCDPSession(page);
    await devtools.send('Page.enable');
    await devtools.send('Network.enable');
    // A script's navigation (the relay page) and a server's redirect (Last.fm) show up differently.
    devtools.on('Page.frameRequestedNavigation', (e) => e.url.startsWith(APP) && resolveApp(e.url));
    devtools.on('Network.requestWillBeSent', (e) => e.request.url.startsWith(APP) && resolveApp(e.request.url));
    // The load never completes: it ends in an address the browser cannot show.
    page.goto(address, { waitUntil: 'commit' }).catch(() => {});
    let timer;
    const timeout = new Promise((resolve) => (timer = setTimeout(() => resolve(null), waitMs)));
    const opened = await Promise.race([appAddress, timeout]);
    clearTimeout(timer);
    const status = await page.evaluate(() => document.getElementById('status')?.textContent ?? null)
        .catch(() => null);
    const shown = page.url();
    await page.close();
    return { opened, committed, status, shown };
}

before(async () => {
    sandbox = await startSandbox();
    browser = await chromium.launch({
        executablePath: chromiumPath,
        // As root the browser's own sandbox cannot start; the network flags keep it from
        // reaching for Google's hosts on a machine with no way out.
        args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
            '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
});

after(async () => {
    await browser?.close();
    sandbox?.kill('SIGTERM');
});

describe('VK sign-in', () => {
    test('the authorisation page leads through the relay page to Quorvi with the token', async () => {
        const state = '0123456789abcdef0123456789abcdef';
        const query = `client_id=${VK_APP_ID}&scope=audio,offline&redirect_uri=${base}/auth/&v=5.199&response_type=token&state=${state}`;
        const { opened, committed, shown } = await walk(`${base}/authorize?${query}`);

        assert.match(opened ?? '', /^com\.zandel\.quorvi\.sandbox:\/\/access_token=vk-[0-9a-f]{32}&expires_in=0&user_id=100500&state=0123456789abcdef0123456789abcdef$/);
        // Exactly the fragment VK's page wrote, without the "#".
        const relay = committed.find((url) => url.startsWith(`${base}/auth/#`));
        assert.ok(relay, `the relay page was reached: ${committed.join(', ')}`);
        assert.equal(opened, APP + relay.slice(relay.indexOf('#') + 1));
        // The token does not stay in the address bar.
        assert.equal(shown, `${base}/auth/`);
    });

    test('the relay page forwards the fragment as it stands and nothing else', async () => {
        const cases = [
            ['#access_token=abc&user_id=42', 'access_token=abc&user_id=42'],
            ['#user_id=7&state=x&access_token=a%20b%26c', 'user_id=7&state=x&access_token=a%20b%26c'],
            ['#access_token=t?u=v&user_id=1', 'access_token=t?u=v&user_id=1'],
            ['#error=access_denied&error_description=User+denied', 'error=access_denied&error_description=User+denied'],
            // The page's own query is not the sign-in result.
            ['?access_token=evil&user_id=666#access_token=good&user_id=5', 'access_token=good&user_id=5'],
        ];
        for (const [suffix, forwarded] of cases) {
            const { opened } = await walk(`${base}/auth/${suffix}`);
            assert.equal(opened, APP + forwarded, suffix);
        }
    });

    test('a relay address without a fragment opens nothing', async () => {
        for (const suffix of ['', '#', '?access_token=a&user_id=1']) {
            const { opened, status } = await walk(`${base}/auth/${suffix}`, { waitMs: 1500 });
            assert.equal(opened, null, suffix);
            assert.match(status ?? '', /no sign-in/, suffix);
        }
    });

    test('an unregistered redirect address gets no token', async () => {
        const query = `client_id=${VK_APP_ID}&scope=audio,offline&redirect_uri=http://elsewhere.invalid/auth/&v=5.199&response_type=token`;
        const { opened, committed } = await walk(`${base}/authorize?${query}`, { waitMs: 1500 });
        assert.equal(opened, null);
        assert.ok(committed.every((url) => !url.includes('access_token')), committed.join(', '));
    });
});

describe('Last.fm sign-in', () => {
    test('the authorisation page calls Quorvi back with a token', async () => {
        const { opened } = await walk(`${base}/api/auth/?api_key=${LASTFM_API_KEY}`);
        assert.match(opened ?? '', /^com\.zandel\.quorvi\.sandbox:\/\/\?token=lfm-[0-9a-f]{32}$/);
    });

    test('a wrong API key is not called back', async () => {
        const { opened } = await walk(`${base}/api/auth/?api_key=not-the-key`, { waitMs: 1500 });
        assert.equal(opened, null);
    });
});
