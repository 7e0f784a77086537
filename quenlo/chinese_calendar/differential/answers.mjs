// Runs calendar_answers (our tool) and reads its lines.
import { execFileSync } from 'node:child_process';

export function answers(tool, ...args) {
  const out = execFileSync(tool, args, { maxBuffer: 1 << 28, encoding: 'utf8' });
  return out.trim().split('\n').map((line) => line.split(' '));
}

// A Unix second as the time in UTC+8, for people.
export function chinaTime(unixSeconds) {
  return new Date(Math.round(unixSeconds * 1000) + 8 * 3600e3).toISOString().slice(0, 19) + '+08:00';
}
