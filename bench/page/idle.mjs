// The page left alone for a minute with nothing changing: how often it asked
// for a redraw (goal 0: an unchanged poll answer redraws nothing), how many
// polls it made, and its longest task (goal: none of 50 ms or more).
import { setup } from '../../ui/tests/harness.mjs';
import { goal } from './shared/goals.mjs';

const SECONDS = Number(process.env.KELVARA_BENCH_IDLE_SECONDS || 60);

function watch() {
  window.idle = { redraws: 0, longest: 0, longTasks: 0, counting: false };
  // The store asks for one animation frame per redraw it schedules.
  const frame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => {
    if (window.idle.counting) window.idle.redraws += 1;
    return frame(callback);
  };
  new PerformanceObserver((list) => {
    if (!window.idle.counting) return;
    for (const entry of list.getEntries()) {
      window.idle.longTasks += 1;
      window.idle.longest = Math.max(window.idle.longest, entry.duration);
    }
  }).observe({ type: 'longtask' });
}

const env = await setup({ game: true });
try {
  const page = await env.open('/index.html', { init: watch });
  await page.waitForSelector('.page-drive h1');
  // Start-up reads settle first.
  await new Promise((resolve) => setTimeout(resolve, 3000));
  await env.invocations();
  await page.evaluate(() => { window.idle.counting = true; });
  await new Promise((resolve) => setTimeout(resolve, SECONDS * 1000));
  const idle = await page.evaluate(() => window.idle);
  const polls = (await env.invocations()).filter((i) => i.name === 'call' && i.args.cmd === 'poll').length;
  console.log(`${SECONDS} s idle: ${polls} polls, ${idle.redraws} redraws (goal 0)`);
  console.log(`longest task: ${idle.longTasks === 0 ? 'no task of 50 ms or more' : `${idle.longest.toFixed(1)} ms, ${idle.longTasks} tasks of 50 ms or more`} (goal: under 50 ms)`);
  goal(`${SECONDS} s idle, redraws`, `${idle.redraws}`, `${polls} polls`, 'none', idle.redraws === 0);
  goal(`${SECONDS} s idle, longest task`, `${idle.longest.toFixed(1)} ms`, '-', 'under 50 ms', idle.longTasks === 0);
} finally {
  await env.close();
}
