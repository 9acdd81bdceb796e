import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["e2e/**/*.e2e.ts"],
    environment: "node",
    testTimeout: 30000,
    hookTimeout: 60000,
    // Each file runs its own Chromium; the machine is shared.
    maxWorkers: 3,
  },
});
