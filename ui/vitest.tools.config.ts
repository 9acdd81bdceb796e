import { defineConfig } from "vitest/config";

// Tools that run against the built page but are no tests: screenshots and benchmarks.
export default defineConfig({
  test: {
    include: ["e2e/**/*.shots.ts", "bench/**/*.run.ts"],
    environment: "node",
    testTimeout: 600000,
    hookTimeout: 120000,
    fileParallelism: false,
    disableConsoleIntercept: true,
  },
});
