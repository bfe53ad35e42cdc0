// How a typed server address is joined: over UDP to the game's own port, or
// over WebSocket through the web address at which the server's status
// answered. Plain rules on texts; this module imports nothing of the page.

// The tunnel service's domain under which every quick tunnel gets a host of its own.
export const QUICK_TUNNEL_DOMAIN = 'trycloudflare.com';
export const OFFICIAL_ALIAS = 'kelvara';

// An English text translated where it is shown (the page's `en`).
const en = (text) => text;

const WEB_SCHEMES = ['http://', 'https://', 'ws://', 'wss://'];

// Only A-Z become lower case: a letter that folds to ASCII elsewhere in
// Unicode (the long s, the Kelvin sign) stays what it is and fails the test.
const asciiLower = (text) => text.replace(/[A-Z]/g, (c) => c.toLowerCase());

export function isQuickTunnelHost(address, domain = QUICK_TUNNEL_DOMAIN) {
  const text = String(address ?? '').trim();
  const cut = text.search(/[/?#\\]/);
  const authority = cut < 0 ? text : text.slice(0, cut);
  const host = asciiLower(authority.slice(authority.lastIndexOf('@') + 1).replace(/:\d*$/, ''));
  const suffix = `.${asciiLower(domain)}`;
  if (!host.endsWith(suffix)) return false;
  return /^(?:[a-z0-9-]+\.)+$/.test(host.slice(0, host.length - domain.length));
}

export function isWebAddress(address) {
  const text = String(address ?? '').trim();
  return WEB_SCHEMES.some((scheme) => text.startsWith(scheme))
    || asciiLower(text) === OFFICIAL_ALIAS
    || isQuickTunnelHost(text);
}

// The port of "host:port" or "[v6]:port", or null when the text gives none.
export function portOf(address) {
  const text = String(address ?? '').trim();
  const found = /^[^:\s/]+:(\d+)$/.exec(text) || /^\[[^\]\s/]+\]:(\d+)$/.exec(text);
  return found ? Number(found[1]) : null;
}

const gateway = (status) => (status && typeof status.reached_at === 'string' && status.reached_at !== '' ? status.reached_at : null);

export function serverJoinProtocol(address, protocol = 'auto', status = null) {
  if (protocol === 'udp') return 'udp';
  if (protocol === 'websocket') return 'websocket';
  const text = String(address ?? '').trim();
  const port = portOf(text);
  // A typed host:port that answered the status itself over HTTP is a gateway, not a game port.
  const answeredThere = !!status && status.reached_at === `http://${text}`;
  return !isWebAddress(text) && port !== null && port <= 65535 && !answeredThere ? 'udp' : 'websocket';
}

// {lan_addr, lan_ws_fallback} for the duty, or {error} with an English message.
export function serverJoinSettings(address, protocol = 'auto', status = null) {
  const text = String(address ?? '').trim();
  const chosen = protocol === 'udp' || protocol === 'websocket' ? protocol : 'auto';
  const how = serverJoinProtocol(text, chosen, status);
  const web = isWebAddress(text);
  if (how === 'udp' && web) return { error: en("UDP needs the game's address (host or host:port), not a web link") };
  if (status == null) return { error: en('The server has not answered yet (is its address right? is it running?)') };
  const lanAddr = how === 'websocket' && !web ? gateway(status) || text : text;
  const fallback = chosen === 'auto' && how === 'udp' ? gateway(status) : null;
  return { lan_addr: lanAddr, lan_ws_fallback: fallback };
}
