import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["e2e/**/*.e2e.ts"],
    environment: "node",
    // Generous limits: the machine is shared and Chromium can be slow to start.
    testTimeout: 60000,
    hookTimeout: 90000,
    expect: { poll: { timeout: 10000 } },
    // Each file runs its own Chromium.
    maxWorkers: 3,
  },
});
